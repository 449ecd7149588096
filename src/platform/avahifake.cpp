/*
 * Scripted answers stand in for the network: setAddress() stores one reply per service name,
 * resolve() looks it up, and announce() passes results on only between startBrowsing() and
 * stopBrowsing().
 */
#include "platform/avahifake.h"

#include <QCoroTimer>

void FakeDnsSdSource::startBrowsing(const QString &type)
{
    m_browsing = true;
    m_type = type;
    ++m_starts;
}

void FakeDnsSdSource::stopBrowsing()
{
    m_browsing = false;
    ++m_stops;
}

void FakeDnsSdSource::announce(const QList<DnsSdResult> &results)
{
    if (m_browsing)
        emit resultsChanged(results);
}

void FakeDnsSdSource::setAddress(const QString &serviceName, std::optional<DnsSdAddress> address,
                                 std::chrono::milliseconds delay)
{
    m_answers.insert(serviceName, Answer{std::move(address), delay});
}

QCoro::Task<std::optional<DnsSdAddress>> FakeDnsSdSource::resolve(DnsSdResult result)
{
    m_resolveCalls.append(result.name);
    // Copied out before the wait, so the resumed coroutine reads no member of this object. An
    // unset name yields a default Answer: no address, no delay.
    const Answer answer = m_answers.value(result.name);
    if (answer.delay.count() > 0)
        co_await QCoro::sleepFor(answer.delay);
    co_return answer.address;
}
