#include "hubtabs/framepacer.h"

#include <QQuickWindow>
#include <QTimer>

FramePacer::FramePacer(QObject *parent)
    : QObject(parent)
{
    m_delay = [this](int ms, std::function<void()> work) {
        QTimer::singleShot(ms, this, std::move(work));
    };
}

void FramePacer::setWindow(QQuickWindow *window)
{
    if (m_window == window)
        return;
    disconnect(m_sync);
    m_window = window;
    if (window) {
        // Emitted on the render thread while the main thread waits for it; queued, the work runs
        // once the main thread goes on.
        m_sync = connect(window, &QQuickWindow::afterSynchronizing, this, &FramePacer::synchronized,
                         Qt::QueuedConnection);
    } else {
        runWaiting();
    }
}

void FramePacer::post(std::function<void()> work)
{
    if (!m_window) {
        work();
        return;
    }
    m_waiting.append(std::move(work));
    if (m_waiting.size() > 1)
        return;
    m_delay(longestHoldMs, [this, round = m_round] {
        if (round == m_round)
            runWaiting();
    });
}

void FramePacer::synchronized()
{
    runWaiting();
}

void FramePacer::runWaiting()
{
    if (m_waiting.isEmpty())
        return;
    ++m_round;
    // Work may post more work: that waits for the next frame.
    const QList<std::function<void()>> due = std::exchange(m_waiting, {});
    for (const auto &work : due)
        work();
}
