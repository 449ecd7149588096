#pragma once

// CorvelUpdater: the app's own update state for the sidebar card, the settings window and the
// "Check for Updates…" command.
//
// A build updates itself only when it carries an update public key (a build setting, empty in
// Linux builds) and an UpdateBackend is handed in. Otherwise `isAvailable` is false for the whole
// run and every published value keeps its first value: no notice, no check possible.
//
// The backend reports through the delegate methods below. The notice follows them:
//   updateFound(version, shown=false)  -> available(version)
//   willInstallOnQuit(version, fn)     -> ready(version), and `fn` is kept as installNow
//   interfaceEnded()                   -> an available notice goes; a ready one stays.
// A waiting update stays visible: when the interface ends while an install-now function is kept
// (an earlier ready update replaced by a later available one), the notice falls back to ready
// with that update's version rather than vanishing while the update still installs on quit.

#include "shell/updatebackend.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

class QQmlEngine;
class QJSEngine;

// The notice's kinds, for QML as `UpdateNoticeKind.Available`, ….
namespace UpdateNoticeKind {
Q_NAMESPACE
QML_ELEMENT
enum Kind { None, Available, Ready };
Q_ENUM_NS(Kind)
} // namespace UpdateNoticeKind

class CorvelUpdater : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(UpdateNoticeKind::Kind noticeKind READ noticeKind NOTIFY noticeChanged)
    Q_PROPERTY(QString noticeVersion READ noticeVersion NOTIFY noticeChanged)
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY valuesChanged)
    Q_PROPERTY(bool checksAutomatically READ checksAutomatically NOTIFY valuesChanged)
    Q_PROPERTY(bool installsAutomatically READ installsAutomatically NOTIFY valuesChanged)
    Q_PROPERTY(QDateTime lastChecked READ lastCheckedValue NOTIFY lastCheckedChanged)
    Q_PROPERTY(bool isAvailable READ isAvailable CONSTANT)
    Q_PROPERTY(QString versionText READ versionText CONSTANT)

public:
    struct Notice
    {
        UpdateNoticeKind::Kind kind = UpdateNoticeKind::None;
        QString version;
        friend bool operator==(const Notice &, const Notice &) = default;
    };

    struct BuildInfo
    {
        QString updatePublicKey; // empty: this build does not update itself
        QString shortVersion;    // empty: unreadable, written "?"
        QString build;           // empty: unreadable, written "?"
    };

    // The build's own settings (version, build number, update key).
    static BuildInfo buildInfo();

    // Takes the backend (may be null). The backend starts only when the build info has a key.
    explicit CorvelUpdater(const BuildInfo &info, std::unique_ptr<UpdateBackend> backend = {},
                           QObject *parent = nullptr);
    ~CorvelUpdater() override;

    Notice notice() const { return m_notice; }
    UpdateNoticeKind::Kind noticeKind() const { return m_notice.kind; }
    QString noticeVersion() const { return m_notice.version; }
    bool canCheckForUpdates() const { return m_canCheck; }
    bool checksAutomatically() const { return m_checksAutomatically; }
    bool installsAutomatically() const { return m_installsAutomatically; }
    std::optional<QDateTime> lastChecked() const { return m_lastChecked; }
    bool isAvailable() const { return m_available; }
    bool hasInstallNow() const { return bool(m_installNow); }
    UpdateBackend *backend() const { return m_available ? m_backend.get() : nullptr; }

    // "<short version> (<build>)", each unreadable part written "?".
    QString versionText() const;
    // Whether the key has any text once spaces and line breaks are trimmed.
    static bool hasPublicKey(const QString &key);

    // Screens: a check the user asked for, the two settings, and installing a waiting update.
    // Each does nothing without a backend.
    Q_INVOKABLE void checkForUpdates();
    Q_INVOKABLE void setChecksAutomatically(bool on);
    Q_INVOKABLE void setInstallsAutomatically(bool on);
    Q_INVOKABLE void installNow();

    // Delegate: called by the backend on the main thread.
    void updateFound(const QString &displayVersion, bool interfaceWillShowIt);
    void willInstallOnQuit(const QString &displayVersion, std::function<void()> installImmediately);
    void updateCycleFinished();
    void interfaceEnded();

    static void setShared(CorvelUpdater *updater);
    static CorvelUpdater *create(QQmlEngine *, QJSEngine *);

signals:
    void noticeChanged();
    void valuesChanged();
    void lastCheckedChanged();

private:
    QDateTime lastCheckedValue() const { return m_lastChecked.value_or(QDateTime()); }
    void setNotice(Notice notice);
    void readValues();
    void refreshLastChecked();

    BuildInfo m_info;
    std::unique_ptr<UpdateBackend> m_backend;
    bool m_available = false;
    Notice m_notice;
    bool m_canCheck = false;
    bool m_checksAutomatically = false;
    bool m_installsAutomatically = false;
    std::optional<QDateTime> m_lastChecked;
    std::function<void()> m_installNow;
    QString m_readyVersion; // the version m_installNow installs
};
