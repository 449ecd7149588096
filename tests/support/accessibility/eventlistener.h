#pragma once

// Hears a window as a screen reader does: the accessibility events this process sends over
// AT-SPI, read by atspi-listen.py (pyatspi) in a child process while this process's event loop
// runs. A test starts listening, does what it checks, and stops:
//
//     accessibility::EventListener listener(window);
//     QVERIFY2(listener.start(&error), qPrintable(error));
//     ... changes ...
//     const std::optional<QList<accessibility::Event>> heard = listener.stop(&error);
//
// Only events sent between start() and stop() are returned: the two are marked by renaming a
// node the listener adds to the window, and the marks travel the same bus connection as the
// events. Like readTree(), it needs tests/support/accessibility/with-atspi.sh.

#include <QList>
#include <QPointer>
#include <QProcess>
#include <QString>

#include <optional>

class QQuickItem;
class QQuickWindow;

namespace accessibility {

struct Event
{
    QString type;  // "object:state-changed:showing", "object:property-change:accessible-name"…
    QString role;  // of the node that sent it, as the reader names roles ("notification", "label")
    QString name;  // that node's name when the listener read it
    int detail1 = 0;
    double at = 0; // seconds after the start
};

// An announcement: a notification or alert node that comes on screen (or, for an alert, takes a
// new name), as screen readers speak them.
bool isAnnouncement(const Event &event);
// The texts announced, in order.
QStringList announcements(const QList<Event> &events);

class EventListener
{
public:
    explicit EventListener(QQuickWindow *window);
    ~EventListener();
    EventListener(const EventListener &) = delete;
    EventListener &operator=(const EventListener &) = delete;

    // Starts the listener and returns once it hears this process's events.
    bool start(QString *error);
    // The events heard since start(), oldest first; nullopt (with the reason) on failure.
    std::optional<QList<Event>> stop(QString *error);

private:
    bool waitForLine(const QByteArray &line, int timeoutMs);

    QPointer<QQuickItem> m_mark;
    QProcess m_process;
    QByteArray m_output;
    QString m_startMark;
    QString m_endMark;
};

} // namespace accessibility
