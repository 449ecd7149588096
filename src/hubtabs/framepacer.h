#pragma once

// Runs work between two frames of a window: right after the window's next synchronization of its
// scene, when the main thread has the most time before the next frame is due. Work done there
// does not hold a frame up (a frame's time runs from its update request through polishing to
// the end of its synchronization), where the same work done just before a frame is due delays
// it. When no frame comes (a hidden or minimized window) the work runs after `longestHoldMs`;
// without a window it runs at once.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>

#include <functional>

class FramePacer : public QObject
{
    Q_OBJECT
public:
    static constexpr int longestHoldMs = 50;

    // Runs `work` on the main thread after `ms` milliseconds (tests hand in a manual clock).
    using Delay = std::function<void(int ms, std::function<void()> work)>;

    explicit FramePacer(QObject *parent = nullptr);
    void setDelay(Delay delay) { m_delay = std::move(delay); }

    QQuickWindow *window() const { return m_window; }
    // What waits for a window that goes runs at once.
    void setWindow(QQuickWindow *window);

    // Runs `work` at the next such moment; works run in the order they were posted.
    void post(std::function<void()> work);
    int waitingCount() const { return int(m_waiting.size()); }

    // The window has just been synchronized: what waits runs now. (The window's signal arrives
    // here on the main thread; tests call it directly.)
    void synchronized();

private:
    void runWaiting();

    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_sync;
    QList<std::function<void()>> m_waiting;
    quint64 m_round = 0; // bumped whenever what waits has run, so a late fallback does nothing
    Delay m_delay;
};
