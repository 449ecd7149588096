/*
 * Waits for whichever comes first, a swapped frame of the window or the fallback timer; both lead
 * to tell, which reports once.
 */
#include "design/firstframewatch.h"

#include <QQuickWindow>

FirstFrameWatch::FirstFrameWatch(QObject *parent) : QObject(parent)
{
    m_fallback.setSingleShot(true);
    m_fallback.setInterval(2000);
    connect(&m_fallback, &QTimer::timeout, this, &FirstFrameWatch::tell);
}

void FirstFrameWatch::setWindow(QQuickWindow *window)
{
    if (window == m_window)
        return;
    disconnect(m_swapped);
    m_window = window;
    if (m_window && !m_shown) {
        // frameSwapped comes from the render thread: queued, the news arrives on this thread.
        m_swapped = connect(m_window, &QQuickWindow::frameSwapped, this, &FirstFrameWatch::tell,
                            Qt::QueuedConnection);
        // Each new window gets the full wait again; setting no window leaves a running wait going.
        m_fallback.start();
    }
    emit windowChanged();
}

void FirstFrameWatch::setFallbackMs(int ms)
{
    if (ms == m_fallback.interval())
        return;
    m_fallback.setInterval(ms);
    if (m_fallback.isActive())
        m_fallback.start();
    emit fallbackMsChanged();
}

void FirstFrameWatch::tell()
{
    // A frame already queued when the timer fires can still arrive after the disconnect, so the
    // flag is what keeps the report single.
    if (m_shown)
        return;
    m_shown = true;
    disconnect(m_swapped);
    m_fallback.stop();
    emit shownChanged();
    emit firstFrameShown();
}
