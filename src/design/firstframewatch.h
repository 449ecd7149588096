#pragma once

// FirstFrameWatch: tells, once, that its window's first frame is on screen, so a window can
// start work its first frame does not need (network sweeps, browsing, journal upkeep) only
// after it has shown something. If no frame comes within `fallbackMs` (a window that is never
// exposed), it tells anyway, so that work is late but never lost.

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

class FirstFrameWatch : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)
    Q_PROPERTY(int fallbackMs READ fallbackMs WRITE setFallbackMs NOTIFY fallbackMsChanged)
    Q_PROPERTY(bool shown READ isShown NOTIFY shownChanged)

public:
    explicit FirstFrameWatch(QObject *parent = nullptr);

    QQuickWindow *window() const { return m_window; }
    void setWindow(QQuickWindow *window);
    int fallbackMs() const { return m_fallback.interval(); }
    void setFallbackMs(int ms);
    bool isShown() const { return m_shown; }

signals:
    void windowChanged();
    void fallbackMsChanged();
    void shownChanged();
    // Once, on the watch's thread, after the first frame was swapped (or the fallback passed).
    void firstFrameShown();

private:
    void tell();

    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_swapped;
    QTimer m_fallback;
    bool m_shown = false;
};
