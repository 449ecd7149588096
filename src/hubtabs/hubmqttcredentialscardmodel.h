#pragma once

// HubMqttCredentialsCardModel: the "Connect your own device" card of the Zigbee & MQTT tab
// (HubMqttCredentialsCard.qml). It shows the broker accounts only after the user asks (reveal(),
// one fetch by the page's HubApiKeyRequests), each password masked until its account is shown.
// Values are copied by row label from here, so a password reaches the clipboard (marked secret)
// without passing through the view; a masked password reaches the view only as bullets.
// The page's requests drop the accounts when the viewer stops passing the card's gate.

#include "hubpage/hubapikeyrequests.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>

class HubPageModel;
Q_MOC_INCLUDE("hubpage/hubpagemodel.h")

namespace mqttcredentials {

enum class Section { OlderHub, RevealPrompt, OpenBroker, Accounts };
Section section(const std::optional<HubMqttAccess> &access, bool unsupported);
// "•" once per character, at least 8 and at most 24 times.
QString bullets(const QString &password);
QString publishLine(const HubMqttAccount &account);
QString readsLine(const HubMqttAccount &account);

} // namespace mqttcredentials

class HubMqttCredentialsCardModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

public:
    enum Section { OlderHub, RevealPrompt, OpenBroker, Accounts }; // as mqttcredentials::Section
    Q_ENUM(Section)

private:
    Q_PROPERTY(HubPageModel *page READ page WRITE setPage NOTIFY pageChanged)
    Q_PROPERTY(int section READ sectionValue NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString revealTitle READ revealTitle NOTIFY changed)
    Q_PROPERTY(bool showsApiKeyHint READ showsApiKeyHint NOTIFY changed)
    // The recommended account first, then the others: {id, title, summary, publishLine, readsLine}.
    Q_PROPERTY(QVariantList accounts READ accounts NOTIFY changed)
    // The accounts after the recommended one.
    Q_PROPERTY(QVariantList otherAccounts READ otherAccounts NOTIFY changed)
    Q_PROPERTY(QString host READ host NOTIFY changed)
    Q_PROPERTY(QString port READ port NOTIFY changed)
    Q_PROPERTY(QString copied READ copied NOTIFY changed)
    // Ids of the accounts whose password is shown.
    Q_PROPERTY(QStringList shownIDs READ shownIDs NOTIFY changed)

public:
    struct Options
    {
        std::chrono::milliseconds copiedMarkDuration{1400};
        std::function<bool(const QString &)> copier; // copySecretToPasteboard when empty
    };

    explicit HubMqttCredentialsCardModel(QObject *parent = nullptr);
    ~HubMqttCredentialsCardModel() override;

    void setOptions(Options options) { m_options = std::move(options); }
    HubPageModel *page() const;
    void setPage(HubPageModel *page);

    mqttcredentials::Section section() const;
    int sectionValue() const { return int(section()); }
    QString errorMessage() const;
    bool loading() const;
    QString revealTitle() const { return loading() ? QStringLiteral("Fetching…") : QStringLiteral("Show the credentials"); }
    bool showsApiKeyHint() const;
    QVariantList accounts() const;
    QVariantList otherAccounts() const { return accounts().mid(1); }
    QString host() const;
    QString port() const;
    QString copied() const { return m_copied; }
    QStringList shownIDs() const { return QStringList(m_shown.begin(), m_shown.end()); }

    Q_INVOKABLE void reveal();
    Q_INVOKABLE bool isShown(const QString &accountID) const { return m_shown.contains(accountID); }
    Q_INVOKABLE void toggleShown(const QString &accountID);
    Q_INVOKABLE QString username(const QString &accountID) const;
    // Bullets while masked; the password itself only while its account is shown.
    Q_INVOKABLE QString passwordText(const QString &accountID) const;
    // Copies the row's real value ("Host", "Port", "Username", "Password") of an account.
    Q_INVOKABLE void copyValue(const QString &label, const QString &accountID);

signals:
    void pageChanged();
    void changed();

private:
    std::optional<HubMqttAccount> account(const QString &id) const;
    QList<HubMqttAccount> shownAccounts() const;

    Options m_options;
    QPointer<HubPageModel> m_page;
    QPointer<HubApiKeyRequests> m_requests;
    QSet<QString> m_shown;
    QString m_copied;
};
