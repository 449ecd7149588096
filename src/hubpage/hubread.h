#pragma once

// Requests to a hub on behalf of a page or card model: the one way every card reaches its hub.
//
// The client. Every request takes its client from the hub's session (HubSession::awaitClient, or
// HubSession::client when it must not wait): it gives none while another hub answers at the saved
// address or before the hub there has said who it is (hubidentityguard.h), so the token goes only
// to the saved hub.
//
// Reads. A read is one request (or one step of a longer load) made for an owner QObject, usually
// the model that shows the answer. It
//   - is bound to its owner: the client is re-bound with HubAPIClient::boundTo(owner), so when the
//     owner is destroyed the request is aborted and nothing after its co_await touches the owner;
//   - belongs to a series: every read of one kind (the key list, the catalog, the whole page
//     load) takes a ticket from the owner's HubRequestSeries for that kind; taking a new ticket
//     overtakes every earlier one, whose answer or failure is then dropped, so a newer read's
//     answer is never overwritten by an older one's;
//   - ends in exactly one of three ways (HubRequestResult):
//       answered: the value, to be shown;
//       failed:   one sentence for the screen, made by HubFailureWording (a lead-in such as
//                 "Corvel couldn't rename this hub. " and the error's description from
//                 hubErrorSentence), plus the error itself for callers that look at the status;
//       dropped:  silence. The request was cancelled (OperationCancelled, the owner destroyed)
//                 or overtaken by a newer ticket. The caller writes nothing at all: no value, no
//                 sentence, no "loading" flag (a newer read owns those now, or nobody is left).
//
// Changes. A change (a write) goes through sendHubChange(): it is never overtaken (each answer
// counts), it ends in the same three ways, and it is bound to the object whose end should abort
// it: the card, the session (a change that reaches the hub while the card goes), or nobody (one
// that runs to its end whatever goes).
//
// Use (a card with one value uses HubResource<T>, hubresource.h, which does all of this):
//
//     HubRequestSeries m_loads{this};                   // a member of the model, one per kind
//
//     QCoro::Task<> CardModel::load()
//     {
//         HubRequestTicket read = m_loads.next();       // overtakes an older load
//         const auto client = co_await m_session->awaitClient(this);
//         if (!read.isCurrent() || !client)             // owner gone, overtaken, or no client
//             co_return;
//         auto info = co_await read.run(*client, &HubAPIClient::devices, {u"Corvel couldn't … "_s});
//         if (info.dropped())
//             co_return;                                // `this` may be gone: touch nothing
//         if (info.failed()) { setError(info.sentence); co_return; }
//         ...
//     }
//
//     const auto send = [name](const HubAPIClient &c) { return c.renameHome(name); };
//     auto renamed = co_await sendHubChange(this, *client, send, {u"Corvel couldn't rename this hub. "_s});
//
// Everything runs on the main thread. A ticket is a small value; copies share the series' counter
// (never the owner), so a ticket outliving its owner or series only reports "not current".

#include "connection/hubapiclient.h"
#include "platform/cancellation.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

// How a failed request is worded: `leadIn` (ending in a space when it is a sentence of its own)
// followed by the error's description, which is hubErrorSentence() unless `describe` is given
// (for the cards that word the hub's refusals themselves).
struct HubFailureWording
{
    QString leadIn;
    std::function<QString(const std::exception_ptr &)> describe;

    QString sentence(const std::exception_ptr &error) const;
};

template <typename T>
struct HubRequestResult
{
    // What an answer holds; a request without an answer body (QCoro::Task<>) holds std::monostate.
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    enum class Outcome { Answered, Failed, Dropped };

    Outcome outcome = Outcome::Dropped;
    std::optional<Value> value;  // when answered
    QString sentence;            // when failed: the whole sentence for the screen
    std::exception_ptr error;    // when failed

    bool answered() const { return outcome == Outcome::Answered; }
    bool failed() const { return outcome == Outcome::Failed; }
    bool dropped() const { return outcome == Outcome::Dropped; }
    // The HTTP status of a failure that is a hub's answer outside 200-299; 0 for every other case.
    int status() const { return hubFailureStatus(error); }

    static int hubFailureStatus(const std::exception_ptr &error)
    {
        if (!error)
            return 0;
        try {
            std::rethrow_exception(error);
        } catch (const HubAPIClient::ClientError &e) {
            return e.isBadStatus() ? e.status() : 0;
        } catch (...) {
            return 0;
        }
    }
};

namespace hubrequest {

template <typename Task>
struct TaskValue;
template <typename T>
struct TaskValue<QCoro::Task<T>>
{
    using type = T;
};

// The value type of the task `Request` returns when called with a client.
template <typename Request>
using ValueOf = typename TaskValue<std::invoke_result_t<Request &, const HubAPIClient &>>::type;

// One request sent with `client` as it is, sorted into answered, failed (with the error, no
// sentence yet) or dropped (cancelled). The tickets and sendHubChange() are built on it; cards use
// those.
template <typename T>
QCoro::Task<HubRequestResult<T>> send(HubAPIClient client, std::function<QCoro::Task<T>(const HubAPIClient &)> request)
{
    using Result = HubRequestResult<T>;
    Result result;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await request(client);
            result.value.emplace();
        } else {
            result.value.emplace(co_await request(client));
        }
        result.outcome = Result::Outcome::Answered;
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (!isCancellation(error)) {
            result.outcome = Result::Outcome::Failed;
            result.error = error;
        }
    }
    co_return result;
}

// A free coroutine over copies (see sendHubChange).
template <typename T>
QCoro::Task<HubRequestResult<T>> change(QPointer<QObject> context, bool bound, HubAPIClient client,
                                        std::function<QCoro::Task<T>(const HubAPIClient &)> request,
                                        HubFailureWording wording)
{
    using Result = HubRequestResult<T>;
    if (bound && !context)
        co_return Result();
    const HubAPIClient sender = bound ? client.boundTo(context) : HubAPIClient(client.baseURL, client.token, client.timeout);
    Result result = co_await send<T>(sender, std::move(request));
    if (bound && !context)
        result = Result();
    else if (result.failed())
        result.sentence = wording.sentence(result.error);
    co_return result;
}

} // namespace hubrequest

// Sends one change to the hub: `request(client)` with the client bound to `context`, so the change
// is aborted (and dropped) when `context` goes; a null `context` sends it with a client that
// belongs to nobody, so it runs to its end whatever goes. A change is never overtaken: each one's
// answer or failure comes back. `request` is a member of HubAPIClient or a lambda (a named local:
// see docs/hubpage.md on GCC 12).
template <typename Request>
auto sendHubChange(QObject *context, HubAPIClient client, Request request, HubFailureWording wording = {})
{
    using T = hubrequest::ValueOf<Request>;
    using Task = std::invoke_result_t<Request &, const HubAPIClient &>;
    return hubrequest::change<T>(QPointer<QObject>(context), context != nullptr, std::move(client),
                                 std::function<Task(const HubAPIClient &)>(std::move(request)), std::move(wording));
}

class HubRequestTicket
{
public:
    HubRequestTicket() = default;

    // The owner is alive and no newer ticket of the series was taken.
    bool isCurrent() const { return m_owner && m_counter && *m_counter == m_generation; }
    QObject *owner() const { return m_owner; }

    // Sends `request(boundClient)` and sorts its end into answered, failed or dropped (see the
    // opening comment). `request` is anything callable with a HubAPIClient that returns a
    // QCoro::Task: a member of HubAPIClient (&HubAPIClient::members) or a lambda; it is copied
    // into the read, so a temporary is fine.
    template <typename Request>
    auto run(HubAPIClient client, Request request, HubFailureWording wording = {}) const
    {
        using T = hubrequest::ValueOf<Request>;
        using Task = std::invoke_result_t<Request &, const HubAPIClient &>;
        return runRead<T>(*this, std::move(client), std::function<Task(const HubAPIClient &)>(std::move(request)),
                          std::move(wording));
    }

private:
    friend class HubRequestSeries;
    HubRequestTicket(QObject *owner, std::shared_ptr<quint64> counter, quint64 generation)
        : m_owner(owner), m_counter(std::move(counter)), m_generation(generation)
    {
    }

    // A free coroutine over copies: nothing here refers to the ticket the caller holds.
    template <typename T>
    static QCoro::Task<HubRequestResult<T>> runRead(HubRequestTicket ticket, HubAPIClient client,
                                                    std::function<QCoro::Task<T>(const HubAPIClient &)> request,
                                                    HubFailureWording wording)
    {
        using Result = HubRequestResult<T>;
        Result result;
        if (!ticket.isCurrent())
            co_return result;
        const HubAPIClient bound = client.boundTo(ticket.m_owner);
        result = co_await hubrequest::send<T>(bound, std::move(request));
        if (result.outcome != Result::Outcome::Dropped && !ticket.isCurrent()) {
            result = Result();
        } else if (result.failed()) {
            result.sentence = wording.sentence(result.error);
        }
        co_return result;
    }

    QPointer<QObject> m_owner;
    std::shared_ptr<quint64> m_counter;
    quint64 m_generation = 0;
};

// The reads of one kind made by one owner. Not a QObject: a plain member of the owner.
class HubRequestSeries
{
public:
    explicit HubRequestSeries(QObject *owner) : m_owner(owner), m_counter(std::make_shared<quint64>(0)) { }
    HubRequestSeries(const HubRequestSeries &) = delete;
    HubRequestSeries &operator=(const HubRequestSeries &) = delete;
    ~HubRequestSeries() { ++*m_counter; } // a ticket outliving its series is never current

    // A ticket for a new read; every earlier ticket stops being current.
    HubRequestTicket next() { return HubRequestTicket(m_owner, m_counter, ++*m_counter); }
    // Overtakes every read in flight without starting one (the owner's subject changed).
    void dropAll() { ++*m_counter; }

private:
    QPointer<QObject> m_owner;
    std::shared_ptr<quint64> m_counter;
};
