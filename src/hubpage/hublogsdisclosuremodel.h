#pragma once

// HubLogsDisclosureModel: the "Hub logs" section of a hub's machine. HubLogsDisclosure.qml draws it
// on the hub page and on the set-up wizard's claim and closing pages; the caller gives the host
// (and, when it knows them, the SSH user to try first and the hub's id).
//
// Nothing is read until the section opens. The opening read (contentShown) happens only while no
// outcome is held, so closing and opening again shows the held outcome; "Refresh", the console's
// refresh and "Forget the old key and try again" read again. `isLoading` is the one guard: a
// request while a read runs does nothing.
//
// Closing the section (contentHidden) cancels the read the opening started: the reader makes no
// further attempt, its answer is dropped and no outcome is stored, so the next opening reads
// again instead of showing a time-out sentence for a read the user stopped. Reads started by the
// buttons are not cancelled by closing.
//
// With the hub's id the reader refuses a fallback machine whose hub is another. Host keys are
// forgotten only on the user's press, and only for the hosts the shown outcome names.

#include "install/hublogreader.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <optional>

struct HubLogsTexts
{
    Q_GADGET
    QML_VALUE_TYPE(hubLogsTexts)
    Q_PROPERTY(QString label MEMBER label CONSTANT)
    Q_PROPERTY(QString forgetAndRetry MEMBER forgetAndRetry CONSTANT)
    Q_PROPERTY(QString refresh MEMBER refresh CONSTANT)
    Q_PROPERTY(QStringList commands MEMBER commands CONSTANT)

public:
    QString label = QStringLiteral("Hub logs");
    QString forgetAndRetry = QStringLiteral("Forget the old key and try again");
    QString refresh = QStringLiteral("Refresh");
    // What prints the same on the Pi itself (the comments aligned with spaces).
    QStringList commands{
        QStringLiteral("sudo vantory-hubctl status"),
        QStringLiteral("sudo vantory-hubctl logs 200"),
        QStringLiteral("sudo tail -n 400 /var/log/vantory-install.log     # set up over SSH"),
        QStringLiteral("sudo tail -n 400 /var/log/vantory-firstboot.log   # set up from a card"),
    };
};

class HubLogsDisclosureModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    // Inputs.
    Q_PROPERTY(QString host READ host WRITE setHost NOTIFY inputsChanged)
    Q_PROPERTY(QString preferredUser READ preferredUser WRITE setPreferredUser NOTIFY inputsChanged)
    Q_PROPERTY(QString expectedHubID READ expectedHubID WRITE setExpectedHubID NOTIFY inputsChanged)

    Q_PROPERTY(HubLogsTexts texts READ texts CONSTANT)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY stateChanged)
    Q_PROPERTY(QString loadingText READ loadingText NOTIFY inputsChanged)
    Q_PROPERTY(bool hasOutcome READ hasOutcome NOTIFY stateChanged)
    Q_PROPERTY(bool showsLines READ showsLines NOTIFY stateChanged)
    Q_PROPERTY(QStringList lines READ lines NOTIFY stateChanged)
    Q_PROPERTY(QString problemText READ problemText NOTIFY stateChanged)
    Q_PROPERTY(bool offersForgetKey READ offersForgetKey NOTIFY stateChanged)

public:
    struct Services
    {
        // HubLogReader::read with its default budget; the owner ends the attempts when it goes.
        std::function<QCoro::Task<HubLogReader::Outcome>(QString host, std::optional<QString> user,
                                                         std::optional<QString> expectedHubID, QPointer<QObject> owner)>
            read = [](QString host, std::optional<QString> user, std::optional<QString> expected, QPointer<QObject> owner) {
                return HubLogReader::read(std::move(host), std::move(user), std::move(expected), owner);
            };
        std::function<QCoro::Task<void>(QStringList hosts)> forgetHostKeys;
    };

    explicit HubLogsDisclosureModel(QObject *parent = nullptr);
    explicit HubLogsDisclosureModel(Services services, QObject *parent = nullptr);
    ~HubLogsDisclosureModel() override;

    static HubLogsTexts texts() { return {}; }
    // Replaces the reader (tests); a missing forget keeps the one in use.
    void setServices(Services services);

    QString host() const { return m_host; }
    void setHost(const QString &host);
    QString preferredUser() const { return m_preferredUser; }
    void setPreferredUser(const QString &user);
    QString expectedHubID() const { return m_expectedHubID; }
    void setExpectedHubID(const QString &hubID);

    bool isLoading() const { return m_loading; }
    QString loadingText() const;
    const std::optional<HubLogReader::Outcome> &outcome() const { return m_outcome; }
    bool hasOutcome() const { return m_outcome.has_value(); }
    bool showsLines() const { return m_outcome && !m_outcome->lines.isEmpty(); }
    QStringList lines() const { return m_outcome ? m_outcome->lines : QStringList(); }
    QString problemText() const;
    bool offersForgetKey() const { return m_outcome && !m_outcome->changedHostKeys.hosts.isEmpty(); }

    // Reads the logs unless a read runs.
    Q_INVOKABLE void load() { read(false); }
    // Reads the logs only while no outcome is held.
    Q_INVOKABLE void loadIfNeeded();
    // Forgets the changed host keys of the shown outcome, then reads again.
    Q_INVOKABLE void forgetKeyAndRetry() { forgetAndRead(); }
    QCoro::Task<> forgetAndRead();
    // The section's content came on screen / went: the opening read starts / is cancelled.
    Q_INVOKABLE void contentShown() { loadIfNeeded(); }
    Q_INVOKABLE void contentHidden();

    QCoro::Task<> read(bool opening);

signals:
    void inputsChanged();
    void stateChanged();

private:
    void setLoading(bool loading);

    Services m_services;
    QString m_host;
    QString m_preferredUser;
    QString m_expectedHubID;
    std::optional<HubLogReader::Outcome> m_outcome;
    bool m_loading = false;
    quint64 m_generation = 0;
    // The owner of the opening read; deleting it stops that read.
    QPointer<QObject> m_openingRead;
};
