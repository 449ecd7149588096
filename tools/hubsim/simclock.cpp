/*
 * Keeps pending tasks in a multimap ordered by due time. Both advance() and the timer end in
 * moveTo(), which runs whatever is due, one task at a time on the caller's stack, before settling
 * on the target. after() merely files a task, so even a delay of 0 waits for the next move.
 */
#include "simclock.h"

SimClock::SimClock(QObject *parent) : QObject(parent), m_now(QDateTime::currentDateTimeUtc())
{
    m_timer.setInterval(250);
    connect(&m_timer, &QTimer::timeout, this, [this] { moveTo(QDateTime::currentDateTimeUtc()); });
}

QString SimClock::nowText() const
{
    return m_now.toString(Qt::ISODate);
}

quint64 SimClock::after(qint64 ms, Task task)
{
    const quint64 id = m_nextId++;
    m_tasks.emplace(m_now.addMSecs(std::max<qint64>(0, ms)), Entry{id, std::move(task)});
    return id;
}

void SimClock::cancel(quint64 id)
{
    for (auto it = m_tasks.begin(); it != m_tasks.end(); ++it) {
        if (it->second.id == id) {
            m_tasks.erase(it);
            return;
        }
    }
}

bool SimClock::isScheduled(quint64 id) const
{
    for (const auto &entry : m_tasks) {
        if (entry.second.id == id)
            return true;
    }
    return false;
}

void SimClock::advance(qint64 ms)
{
    moveTo(m_now.addMSecs(std::max<qint64>(0, ms)));
}

void SimClock::run()
{
    moveTo(QDateTime::currentDateTimeUtc());
    m_timer.start();
}

void SimClock::moveTo(const QDateTime &target)
{
    // A task may schedule further tasks; those that fall due before the target run too.
    while (!m_tasks.empty() && m_tasks.begin()->first <= target) {
        auto first = m_tasks.begin();
        if (first->first > m_now)
            m_now = first->first;
        Task task = std::move(first->second.task);
        // The entry leaves the map before its task runs, so the task may schedule or cancel others
        // without invalidating an iterator in use here.
        m_tasks.erase(first);
        task();
    }
    if (target > m_now)
        m_now = target;
}
