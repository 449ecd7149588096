/*
 * Suspends a coroutine until the timer fires or the context is destroyed, with both routed into
 * the one signal it awaits.
 */
#include "platform/sleepfor.h"

#include "platform/bootclocktimer.h"
#include "platform/cancellation.h"

#include <QCoroSignal>

namespace {

// One wake-up for the sleeper; whatever fires first wakes it.
class Wake : public QObject
{
    Q_OBJECT
signals:
    void woken();
};

} // namespace

QCoro::Task<> sleepFor(std::chrono::milliseconds duration, QPointer<QObject> context)
{
    if (!context)
        throw OperationCancelled{};
    // Both objects live in the coroutine's frame, so they last through the suspension.
    Wake wake;
    BootClockTimer timer;
    QObject::connect(&timer, &BootClockTimer::fired, &wake, &Wake::woken);
    QObject::connect(context.data(), &QObject::destroyed, &wake, &Wake::woken, Qt::QueuedConnection);
    timer.start(duration);
    co_await qCoro(&wake, &Wake::woken);
    // The signal doesn't say what caused it; a context that is gone counts as cancellation even if
    // the timer fired too.
    if (!context)
        throw OperationCancelled{};
}

#include "sleepfor.moc"
