#pragma once

// Reading from a hub on behalf of a page model: the one way every card loads.
//
// Contract. A read is one request (or one step of a longer load) made for an owner QObject, usually
// the model that shows the answer. It
//   - is bound to its owner: the client is re-bound with HubAPIClient::boundTo(owner), so when the
//     owner is destroyed the request is aborted and nothing after its co_await touches the owner;
//   - belongs to a series: every read of one kind (the key list, the catalog, the whole page
//     load) takes a ticket from the owner's HubReadSeries for that kind; taking a new ticket
//     overtakes every earlier one, whose answer or failure is then dropped;
//   - ends in exactly one of three ways (HubReadResult):
//       answered: the value, to be shown;
//       failed:   one sentence for the screen, made by HubFailureWording (a lead-in such as
//                 "Corvel couldn't rename this hub. " and the error's description from
//                 hubErrorSentence), plus the error itself for callers that look at the status;
//       dropped:  silence. The request was cancelled (OperationCancelled, the owner destroyed)
//                 or overtaken by a newer ticket. The caller writes nothing at all: no value, no
//                 sentence, no "loading" flag (a newer read owns those now, or nobody is left).
//
// Use (a card with one value uses HubResource<T>, hubresource.h, which does all of this):
//
//     HubReadSeries m_loads{this};                      // a member of the model, one per kind
//
//     QCoro::Task<> PageModel::load()
//     {
//         HubReadTicket read = m_loads.next();          // overtakes an older load
//         const auto client = co_await m_session->awaitClient();
//         if (!read.isCurrent() || !client)             // owner gone, overtaken, or no client
//             co_return;
//         auto info = co_await read.run(*client, &HubAPIClient::hubInfo, {u"Could not reach the hub: "_s});
//         if (info.dropped())
//             co_return;                                // `this` may be gone: touch nothing
//         if (info.failed()) { setBanner(info.sentence); co_return; }
//         setInfo(*info.value);
//         auto members = co_await read.run(*client, &HubAPIClient::members);   // same ticket
//         ...
//     }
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

// How a failed read is worded: `leadIn` (ending in a space when it is a sentence of its own)
// followed by the error's description, which is hubErrorSentence() unless `describe` is given
// (for the cards that word the hub's refusals themselves).
struct HubFailureWording
{
    QString leadIn;
    std::function<QString(const std::exception_ptr &)> describe;

    QString sentence(const std::exception_ptr &error) const;
};

template <typename T>
struct HubReadResult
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

// One request sent with `client` as it is, sorted into answered, failed (with the error, no
// sentence yet) or dropped (cancelled). HubReadTicket::run adds the owner and the series; a card
// whose requests must not overtake one another (each runs to its end) binds the client itself.
template <typename T>
QCoro::Task<HubReadResult<T>> sendHubRequest(HubAPIClient client, std::function<QCoro::Task<T>(const HubAPIClient &)> request)
{
    using Result = HubReadResult<T>;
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

class HubReadTicket
{
public:
    HubReadTicket() = default;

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
        using Task = std::invoke_result_t<Request &, const HubAPIClient &>;
        using T = typename TaskValue<Task>::type;
        return runRead<T>(*this, std::move(client), std::function<Task(const HubAPIClient &)>(std::move(request)),
                          std::move(wording));
    }

private:
    friend class HubReadSeries;
    HubReadTicket(QObject *owner, std::shared_ptr<quint64> counter, quint64 generation)
        : m_owner(owner), m_counter(std::move(counter)), m_generation(generation)
    {
    }

    template <typename Task>
    struct TaskValue;
    template <typename T>
    struct TaskValue<QCoro::Task<T>>
    {
        using type = T;
    };

    // A free coroutine over copies: nothing here refers to the ticket the caller holds.
    template <typename T>
    static QCoro::Task<HubReadResult<T>> runRead(HubReadTicket ticket, HubAPIClient client,
                                                 std::function<QCoro::Task<T>(const HubAPIClient &)> request,
                                                 HubFailureWording wording)
    {
        using Result = HubReadResult<T>;
        Result result;
        if (!ticket.isCurrent())
            co_return result;
        const HubAPIClient bound = client.boundTo(ticket.m_owner);
        result = co_await sendHubRequest<T>(bound, std::move(request));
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
class HubReadSeries
{
public:
    explicit HubReadSeries(QObject *owner) : m_owner(owner), m_counter(std::make_shared<quint64>(0)) { }
    HubReadSeries(const HubReadSeries &) = delete;
    HubReadSeries &operator=(const HubReadSeries &) = delete;
    ~HubReadSeries() { ++*m_counter; } // a ticket outliving its series is never current

    // A ticket for a new read; every earlier ticket stops being current.
    HubReadTicket next() { return HubReadTicket(m_owner, m_counter, ++*m_counter); }
    // Overtakes every read in flight without starting one (the owner's subject changed).
    void dropAll() { ++*m_counter; }

private:
    QPointer<QObject> m_owner;
    std::shared_ptr<quint64> m_counter;
};
