#pragma once

// The simulator's clock, on which everything that moves by itself is scheduled: a permit-join
// window closing, a Wi-Fi change being applied, an update going through its states, a device
// joining.
//
// By default the clock stands still and moves only when a test calls advance(), which runs every
// task that falls due, in order of their times, with now() at each task's own time. run() makes it
// follow the wall clock instead (the simulator's executable does this), checking four times a
// second.

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <functional>
#include <map>

class SimClock : public QObject
{
    Q_OBJECT
public:
    explicit SimClock(QObject *parent = nullptr);

    QDateTime now() const { return m_now; }
    QString nowText() const; // ISO 8601, UTC, whole seconds

    // Runs `task` once the clock reaches now() + `ms`; the id cancels it.
    using Task = std::function<void()>;
    quint64 after(qint64 ms, Task task);
    void cancel(quint64 id);
    bool isScheduled(quint64 id) const;

    // Moves the clock on by `ms`, running every task due on the way.
    void advance(qint64 ms);
    // Follows the wall clock from now on.
    void run();
    bool isRunning() const { return m_timer.isActive(); }

private:
    void moveTo(const QDateTime &target);

    struct Entry
    {
        quint64 id;
        Task task;
    };
    QDateTime m_now;
    std::multimap<QDateTime, Entry> m_tasks;
    quint64 m_nextId = 1;
    QTimer m_timer;
};
