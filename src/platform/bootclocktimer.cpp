/*
 * Drives a kernel timer from the Qt event loop: start() arms the descriptor, the notifier sees it
 * become readable, and its handler emits fired(). The constructor chooses once between this and a
 * QTimer. From then on a non-null m_fallback tells start() and stop() which of the two to use.
 */
#include "platform/bootclocktimer.h"

#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <sys/timerfd.h>
#include <unistd.h>

namespace {
Q_LOGGING_CATEGORY(lcClock, "corvel.platform.clock")
}

BootClockTimer::BootClockTimer(QObject *parent) : QObject(parent)
{
    m_fd = ::timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_fd < 0) {
        qCWarning(lcClock) << "no boot-clock timer; waits will not count time asleep:" << strerror(errno);
        m_fallback = new QTimer(this);
        m_fallback->setSingleShot(true);
        m_fallback->setTimerType(Qt::PreciseTimer);
        connect(m_fallback, &QTimer::timeout, this, &BootClockTimer::fired);
        return;
    }
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        quint64 expirations = 0;
        // Reading clears the descriptor's readiness; without it the notifier would activate again
        // at once. The read fails if the timer was re-armed or stopped in the meantime, and then
        // nothing is emitted.
        if (::read(m_fd, &expirations, sizeof expirations) == sizeof expirations && expirations > 0)
            emit fired();
    });
}

BootClockTimer::~BootClockTimer()
{
    // The notifier must go before the descriptor it watches is closed.
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd);
}

void BootClockTimer::start(std::chrono::milliseconds duration)
{
    if (m_fallback) {
        m_fallback->start(std::max(duration, std::chrono::milliseconds(0)));
        return;
    }
    // A zero it_value would disarm the timer; the shortest wait is one nanosecond.
    const qint64 ns = std::max<qint64>(1, std::chrono::nanoseconds(duration).count());
    itimerspec when{};
    // 1500 ms splits into 1 s and 500,000,000 ns; tv_nsec must stay below one second.
    when.it_value.tv_sec = time_t(ns / 1'000'000'000);
    when.it_value.tv_nsec = long(ns % 1'000'000'000);
    ::timerfd_settime(m_fd, 0, &when, nullptr);
}

void BootClockTimer::stop()
{
    if (m_fallback) {
        m_fallback->stop();
        return;
    }
    itimerspec never{};
    ::timerfd_settime(m_fd, 0, &never, nullptr);
}
