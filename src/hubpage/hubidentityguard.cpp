#include "hubpage/hubidentityguard.h"

#include "connection/hubapi.h"
#include "connection/hubstatusmonitor.h"
#include "hubpage/hubread.h"
#include "hubpage/hubsession.h"

#include <QCoroSignal>

using namespace Qt::StringLiterals;

namespace {

const QString kUnreachable = u"Could not reach the hub: "_s;

// Wakes a coroutine that waits for an ask.
class AskWaiter : public QObject
{
    Q_OBJECT
signals:
    void woken();
};

} // namespace

HubIdentityGuard::HubIdentityGuard(HubSession *session) : QObject(session), m_session(session)
{
    // Nothing heard at a new address yet.
    connect(session, &HubSession::addressChanged, this, [this] {
        m_confirmedAt.reset();
        emit changed();
    });
    connect(session, &HubSession::infoChanged, this, &HubIdentityGuard::changed);
    // The hub may just have said who it is, or another hub may answer now.
    connect(this, &HubIdentityGuard::changed, this, &HubIdentityGuard::applyStream);
}

void HubIdentityGuard::follow(HubStatusMonitor *monitor)
{
    if (m_monitor)
        disconnect(m_monitor, nullptr, this, nullptr);
    m_monitor = monitor;
    if (monitor)
        connect(monitor, &HubStatusMonitor::infosChanged, this, &HubIdentityGuard::onProbe);
    emit changed();
}

void HubIdentityGuard::vouchFor(const QUrl &address)
{
    m_confirmedAt = address;
    emit changed();
}

bool HubIdentityGuard::isReplaced() const
{
    const std::optional<HubInfo> &info = m_session->info();
    return (m_monitor && m_monitor->isReplaced(m_session->hub())) || (info && info->hubId != m_session->hubID());
}

bool HubIdentityGuard::answersAsItself() const
{
    const std::optional<HubInfo> &info = m_session->info();
    return info && info->hubId == m_session->hubID() && !isReplaced();
}

bool HubIdentityGuard::vouchesFor(const HubAPIClient &client) const
{
    return m_confirmedAt && *m_confirmedAt == client.baseURL && !isReplaced();
}

void HubIdentityGuard::onProbe()
{
    const std::optional<HubInfo> heard = m_monitor ? m_monitor->info(m_session->hub()) : std::nullopt;
    // The same answer as last time changes nothing, unless another hub has answered since (an ask,
    // the stream's check): then the probe's answer is the newer one.
    const std::optional<HubInfo> &current = m_session->info();
    const bool otherHubSince = heard && current && current->hubId != heard->hubId;
    if (heard == m_lastProbe && !otherHubSince) {
        emit changed(); // replaced or not
        return;
    }
    m_lastProbe = heard;
    if (!heard) {
        emit changed();
        return;
    }
    const std::optional<QUrl> address = m_session->baseAddress();
    if (address && heard->hubId == m_session->hubID())
        m_confirmedAt = address;
    else if (address && m_confirmedAt == address)
        m_confirmedAt.reset();
    m_session->setInfo(*heard); // also when it names another hub
    emit probed(*heard);
    emit changed();
}

void HubIdentityGuard::openStream(const QSet<HubSocket::Stream> &streams)
{
    if (HubSocket *socket = m_session->socket(); socket && !socket->hasIdentityCheck()) {
        // Every opening of the stream carries the token: the hub there says who it is first. A
        // guard that has gone vouches for nobody.
        socket->setIdentityCheck([guard = QPointer<HubIdentityGuard>(this)](QUrl base) {
            if (!guard)
                return []() -> QCoro::Task<HubSocket::Identity> { co_return HubSocket::Identity::Unconfirmed; }();
            return guard->checkStream(std::move(base));
        });
    }
    m_streams = streams;
    applyStream();
}

void HubIdentityGuard::closeStream()
{
    m_streams.reset();
    m_session->closeStream();
}

void HubIdentityGuard::applyStream()
{
    if (!m_streams || !m_session->isOpen())
        return;
    if (isReplaced()) {
        // The stream would reconnect, token and all, to the hub that answers there now.
        if (m_session->wantedStreams())
            m_session->closeStream();
        return;
    }
    // The stream waits until the hub has said who it is. The session opens it with the saved
    // token once its client is read, and opens nothing without a token.
    if (answersAsItself())
        m_session->openStream(*m_streams);
}

void HubIdentityGuard::noteAnswer(const HubInfo &info, const QUrl &address)
{
    if (info.hubId == m_session->hubID())
        m_confirmedAt = address;
    else if (m_confirmedAt == address)
        m_confirmedAt.reset();
    m_session->setInfo(info);
    emit answered(info);
    emit changed();
}

QCoro::Task<HubIdentityGuard::Answer> HubIdentityGuard::ask(QPointer<QObject> context)
{
    const QPointer<HubIdentityGuard> self(this);
    const bool bound = !context.isNull();
    const std::optional<HubAPIClient> saved = co_await m_session->awaitSavedClient(context);
    if (!self || (bound && !context) || !saved)
        co_return Answer{};
    quint64 ask = m_lastAsk;
    if (!m_asking || m_askingAt != saved->baseURL) {
        ask = ++m_lastAsk;
        m_asking = true;
        m_askingAt = saved->baseURL;
        runAsk(ask, *saved);
    }
    if (m_answered != ask) {
        // Queued: a guard or context being destroyed wakes the waiter only once it is gone.
        AskWaiter waiter;
        connect(this, &HubIdentityGuard::askEnded, &waiter, [&waiter, ask](quint64 ended) {
            if (ended == ask)
                emit waiter.woken();
        });
        connect(this, &QObject::destroyed, &waiter, &AskWaiter::woken, Qt::QueuedConnection);
        if (bound)
            connect(context.data(), &QObject::destroyed, &waiter, &AskWaiter::woken, Qt::QueuedConnection);
        co_await qCoro(&waiter, &AskWaiter::woken);
        if (!self || (bound && !context) || m_answered != ask)
            co_return Answer{};
    }
    // A copy: the next ask's answer replaces the member.
    co_return Answer(m_answer);
}

QCoro::Task<> HubIdentityGuard::runAsk(quint64 ask, HubAPIClient client)
{
    const QPointer<HubIdentityGuard> self(this);
    // Asked without the token, bound to the guard (the session's life).
    const HubAPIClient anonymous = client.withoutToken().boundTo(this);
    const std::function<QCoro::Task<HubInfo>(const HubAPIClient &)> request = &HubAPIClient::hubInfo;
    const HubRequestResult<HubInfo> hub = co_await hubrequest::send<HubInfo>(anonymous, request);
    if (!self)
        co_return;
    Answer answer;
    if (hub.answered()) {
        noteAnswer(*hub.value, client.baseURL);
        if (hub.value->hubId == m_session->hubID()) {
            answer.kind = Answer::Itself;
            answer.client = client;
        } else {
            answer.kind = Answer::Another;
        }
    } else if (hub.failed()) {
        answer.kind = Answer::Failed;
        answer.sentence = kUnreachable + hubErrorSentence(hub.error);
    }
    if (ask == m_lastAsk)
        m_asking = false;
    m_answer = answer;
    m_answered = ask;
    emit askEnded(ask);
}

QCoro::Task<HubSocket::Identity> HubIdentityGuard::checkStream(QUrl base)
{
    const QPointer<HubIdentityGuard> self(this);
    const std::optional<HubAPIClient> saved = co_await m_session->awaitSavedClient(this);
    // Only the session's own address is vouched for; a socket still aimed elsewhere stops.
    if (!self || !saved || saved->baseURL != base)
        co_return HubSocket::Identity::Unconfirmed;
    const Answer answer = co_await ask(this);
    switch (answer.kind) {
    case Answer::Itself: co_return HubSocket::Identity::Confirmed;
    case Answer::Failed: co_return HubSocket::Identity::Unanswered;
    case Answer::Another:
    case Answer::Dropped: break;
    }
    co_return HubSocket::Identity::Unconfirmed;
}

QCoro::Task<std::optional<HubAPIClient>> HubIdentityGuard::client(QPointer<QObject> context)
{
    const QPointer<HubIdentityGuard> self(this);
    const bool bound = !context.isNull();
    std::optional<HubAPIClient> saved = co_await m_session->awaitSavedClient(context);
    if (!self || (bound && !context) || !saved)
        co_return std::nullopt;
    if (!isReplaced() && !vouchesFor(*saved)) {
        // Nobody has heard the hub at this address yet: ask (or wait for the ask that runs).
        co_await ask(context);
        if (!self || (bound && !context))
            co_return std::nullopt;
        saved = m_session->savedClient();
    }
    if (!saved || !vouchesFor(*saved))
        co_return std::nullopt;
    co_return saved;
}

#include "hubidentityguard.moc"
