#pragma once

#include <QObject>

#include <chrono>

class QSocketNotifier;
class QTimer;

// A one-shot timer on CLOCK_BOOTTIME (timerfd), so a wait of 20 seconds that spans a suspend ends
// 20 seconds of wall time after it began rather than 20 seconds of awake time. Should the system
// refuse a timerfd (out of descriptors), the wait runs on a plain QTimer instead, which does not
// count time asleep; waits then end late after a suspend, never early and never not at all.
class BootClockTimer : public QObject
{
    Q_OBJECT
public:
    explicit BootClockTimer(QObject *parent = nullptr);
    ~BootClockTimer() override;

    // (Re)arms the timer; the shortest wait is one nanosecond.
    void start(std::chrono::milliseconds duration);
    void stop();

signals:
    void fired();

private:
    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QTimer *m_fallback = nullptr;
};
