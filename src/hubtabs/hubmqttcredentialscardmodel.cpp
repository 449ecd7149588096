/*
 * Turns the page's MQTT access into the rows and states of the credentials card, without keeping a
 * copy of the access. setPage() takes the page and the requests object that belongs to it, and
 * forwards their signals as `changed`. section() decides what the card may show, and the account
 * rows, host and port are read through it, so they are empty in the other states. reveal() only
 * starts the fetch; its outcome comes back through the requests' signal. The model's own state is
 * the set of unmasked account ids and the label last copied.
 */
#include "hubtabs/hubmqttcredentialscardmodel.h"

#include "design/pasteboard.h"
#include "hubpage/hubpagemodel.h"

#include <QTimer>

using namespace Qt::StringLiterals;

namespace mqttcredentials {

// The order of the tests matters: `unsupported` wins even over an access already fetched, and a
// broker without passwords needs no account. An access that requires a password but has no
// recommended account falls back to RevealPrompt, so Accounts guarantees that a recommended
// account exists.
Section section(const std::optional<HubMqttAccess> &access, bool unsupported)
{
    if (unsupported)
        return Section::OlderHub;
    if (!access)
        return Section::RevealPrompt;
    if (!access->requiresPassword)
        return Section::OpenBroker;
    return access->recommendedAccount() ? Section::Accounts : Section::RevealPrompt;
}

QString bullets(const QString &password)
{
    // Counted in code points, so a character outside the basic plane, two QChars long, gives one
    // bullet. A password of 3 gives 8 bullets, one of 12 gives 12 and one of 40 gives 24, which
    // hides very short and very long lengths.
    const qsizetype characters = password.toUcs4().size();
    return QString(std::clamp<qsizetype>(characters, 8, 24), QChar(0x2022));
}

QString publishLine(const HubMqttAccount &account)
{
    return u"Publishes to "_s + account.publish.join(u", "_s);
}

QString readsLine(const HubMqttAccount &account)
{
    return u"Reads "_s + account.subscribe.join(u", "_s);
}

} // namespace mqttcredentials

HubMqttCredentialsCardModel::HubMqttCredentialsCardModel(QObject *parent) : QObject(parent) { }

HubMqttCredentialsCardModel::~HubMqttCredentialsCardModel() = default;

HubPageModel *HubMqttCredentialsCardModel::page() const
{
    return m_page;
}

void HubMqttCredentialsCardModel::setPage(HubPageModel *page)
{
    if (page == m_page)
        return;
    // The old page and its requests are disconnected while the pointers still name them; otherwise
    // their later signals would keep refreshing a card that shows another page.
    if (m_page)
        disconnect(m_page, nullptr, this, nullptr);
    if (m_requests)
        disconnect(m_requests, nullptr, this, nullptr);
    m_page = page;
    m_requests = HubApiKeyRequests::of(page);
    if (m_page) {
        connect(m_page, &HubPageModel::gatesChanged, this, &HubMqttCredentialsCardModel::changed);
        connect(m_page, &HubPageModel::infoChanged, this, &HubMqttCredentialsCardModel::changed);
    }
    if (m_requests)
        connect(m_requests, &HubApiKeyRequests::mqttAccessChanged, this, &HubMqttCredentialsCardModel::changed);
    emit pageChanged();
    emit changed();
}

mqttcredentials::Section HubMqttCredentialsCardModel::section() const
{
    const bool unsupported = (m_requests && m_requests->mqttAccessUnsupported()) || (m_page && m_page->lacksMqttPermission());
    return mqttcredentials::section(m_requests ? m_requests->mqttAccess() : std::nullopt, unsupported);
}

QString HubMqttCredentialsCardModel::errorMessage() const
{
    return m_requests ? m_requests->mqttAccessError() : QString();
}

bool HubMqttCredentialsCardModel::loading() const
{
    return m_requests && m_requests->mqttAccessLoading();
}

bool HubMqttCredentialsCardModel::showsApiKeyHint() const
{
    const std::optional<HubInfo> info = m_page ? m_page->info() : std::nullopt;
    return info && info->apiKeys && section() != mqttcredentials::Section::OlderHub;
}

QList<HubMqttAccount> HubMqttCredentialsCardModel::shownAccounts() const
{
    // This test covers both dereferences below: Accounts is reached only with requests present, an
    // access fetched and a recommended account in it.
    if (section() != mqttcredentials::Section::Accounts)
        return {};
    const HubMqttAccess &access = *m_requests->mqttAccess();
    return QList<HubMqttAccount>{*access.recommendedAccount()} + access.otherAccounts();
}

QVariantList HubMqttCredentialsCardModel::accounts() const
{
    QVariantList out;
    for (const HubMqttAccount &a : shownAccounts()) {
        out << QVariantMap{{u"id"_s, a.id},
                           {u"title"_s, a.title},
                           {u"summary"_s, a.summary},
                           {u"publishLine"_s, mqttcredentials::publishLine(a)},
                           {u"readsLine"_s, mqttcredentials::readsLine(a)}};
    }
    return out;
}

QString HubMqttCredentialsCardModel::host() const
{
    return section() == mqttcredentials::Section::Accounts ? m_requests->mqttAccess()->host : QString();
}

QString HubMqttCredentialsCardModel::port() const
{
    return section() == mqttcredentials::Section::Accounts ? QString::number(m_requests->mqttAccess()->port) : QString();
}

std::optional<HubMqttAccount> HubMqttCredentialsCardModel::account(const QString &id) const
{
    for (const HubMqttAccount &a : shownAccounts()) {
        if (a.id == id)
            return a;
    }
    return std::nullopt;
}

void HubMqttCredentialsCardModel::reveal()
{
    if (m_requests)
        m_requests->loadMqttAccess();
}

void HubMqttCredentialsCardModel::toggleShown(const QString &accountID)
{
    // remove() is false when the id was not in the set, so an unshown account is inserted and a
    // shown one is masked again.
    if (!m_shown.remove(accountID))
        m_shown.insert(accountID);
    emit changed();
}

QString HubMqttCredentialsCardModel::username(const QString &accountID) const
{
    const std::optional<HubMqttAccount> a = account(accountID);
    return a ? a->username : QString();
}

QString HubMqttCredentialsCardModel::passwordText(const QString &accountID) const
{
    const std::optional<HubMqttAccount> a = account(accountID);
    if (!a)
        return {};
    return m_shown.contains(accountID) ? a->password : mqttcredentials::bullets(a->password);
}

void HubMqttCredentialsCardModel::copyValue(const QString &label, const QString &accountID)
{
    // The account is looked up for Host and Port too, so an id that is not among the shown
    // accounts copies nothing at all.
    const std::optional<HubMqttAccount> a = account(accountID);
    if (!a)
        return;
    QString value;
    if (label == u"Host"_s)
        value = host();
    else if (label == u"Port"_s)
        value = port();
    else if (label == u"Username"_s)
        value = a->username;
    else if (label == u"Password"_s)
        value = a->password;
    else
        return;
    const bool ok = m_options.copier ? m_options.copier(value) : copySecretToPasteboard(value);
    // "Copied" only when the clipboard took it.
    if (!ok)
        return;
    m_copied = label;
    emit changed();
    // The mark is cleared only if it is still this label: with Host copied at 0 ms and Port at 500
    // ms, Host's timer at 1400 ms leaves Port marked until 1900 ms. With `this` as context, the
    // timer does nothing once the model is gone.
    QTimer::singleShot(m_options.copiedMarkDuration, this, [this, label] {
        if (m_copied != label)
            return;
        m_copied.clear();
        emit changed();
    });
}
