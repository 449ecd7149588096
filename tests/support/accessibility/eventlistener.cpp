/*
 * Runs a child Python process that listens to this process's accessibility events and turns its
 * output into Event values. Control passes through the name of one tiny item put in the window:
 * start() renames it until the child prints "started", and stop() gives it the end name and waits
 * for the child to exit. Both share m_output, which gathers everything the child prints, and both
 * wait in the Qt event loop. stop() relies on a start() that returned true. The free functions
 * then pick out of the events what would be spoken.
 */
#include "eventlistener.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace Qt::StringLiterals;

namespace accessibility {

namespace {

// The node whose renaming marks the start and the end: a text of one pixel, named by `mark`.
QQuickItem *makeMark(QQuickWindow *window)
{
    // Null when neither the window nor its content item has a QML engine, or when the component
    // can't be created; start() turns that into an error.
    QQmlEngine *engine = qmlEngine(window);
    if (!engine)
        engine = qmlEngine(window->contentItem());
    if (!engine)
        return nullptr;
    QQmlComponent component(engine);
    component.setData("import QtQuick\n"
                      "Item { property string mark; width: 1; height: 1;"
                      " Accessible.role: Accessible.StaticText; Accessible.name: mark }",
                      QUrl(u"qrc:/accessibility-listen-mark.qml"_s));
    auto *item = qobject_cast<QQuickItem *>(component.create());
    // This sets the visual parent only, which puts the item in the window's scene; the listener
    // still owns it and deletes it in its destructor.
    if (item)
        item->setParentItem(window->contentItem());
    return item;
}

} // namespace

bool isAnnouncement(const Event &event)
{
    const bool speaks = event.role == u"notification"_s || event.role == u"alert"_s;
    if (!speaks)
        return false;
    // The same event type reports both directions: detail1 is 1 when the node starts showing and 0
    // when it stops, so a notification that disappears isn't counted.
    if (event.type == u"object:state-changed:showing"_s)
        return event.detail1 == 1;
    return event.role == u"alert"_s && event.type == u"object:property-change:accessible-name"_s;
}

// Repeats are kept: an alert that appears as "Saving" and is renamed to "Saved" gives two texts if
// both events carry those names.
QStringList announcements(const QList<Event> &events)
{
    QStringList texts;
    for (const Event &event : events) {
        if (isAnnouncement(event))
            texts.append(event.name);
    }
    return texts;
}

EventListener::EventListener(QQuickWindow *window)
    : m_mark(makeMark(window))
{
    // With process id 42 the marks are "corvel-listen-42" and "corvel-listen-42-end".
    m_startMark = u"corvel-listen-%1"_s.arg(QCoreApplication::applicationPid());
    m_endMark = m_startMark + u"-end"_s;
}

EventListener::~EventListener()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished();
    }
    delete m_mark;
}

// Matches a whole line anywhere in the output so far, so a line that arrived during an earlier
// wait still counts. Returns false on timeout or once the child has ended.
bool EventListener::waitForLine(const QByteArray &line, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        // Output is taken in before the state is checked, so a line printed just before the child
        // ended is still found.
        m_output += m_process.readAllStandardOutput();
        if (m_output.split('\n').contains(line))
            return true;
        if (m_process.state() == QProcess::NotRunning)
            return false;
        // The bridge answers the listener from this thread's event loop, so wait in it.
        QTest::qWait(20);
    }
    return false;
}

bool EventListener::start(QString *error)
{
    if (!m_mark) {
        *error = u"the window has no QML engine to make the listening mark with"_s;
        return false;
    }
    // Debian's own interpreter, where python3-pyatspi is installed.
    m_process.setProgram(u"/usr/bin/python3"_s);
    m_process.setArguments({QStringLiteral(CORVEL_ATSPI_LISTENER),
                            QString::number(QCoreApplication::applicationPid()), m_startMark});
    m_process.start();
    if (!m_process.waitForStarted(10000) || !waitForLine("ready", 20000)) {
        *error = u"the accessibility listener did not start: "_s + QString::fromUtf8(m_process.readAllStandardError());
        return false;
    }
    // One rename could come before the child hears events, so it is repeated, up to 200 times with
    // about 100 ms each. The number makes every name new, since setting a property to the value it
    // already has signals no change.
    for (int n = 1; n <= 200; ++n) {
        m_mark->setProperty("mark", u"%1-start-%2"_s.arg(m_startMark).arg(n));
        if (waitForLine("started", 100))
            return true;
    }
    *error = u"the accessibility listener heard nothing from this process: "_s
        + QString::fromUtf8(m_process.readAllStandardError());
    return false;
}

std::optional<QList<Event>> EventListener::stop(QString *error)
{
    m_mark->setProperty("mark", m_endMark);
    QDeadlineTimer deadline(60000);
    while (m_process.state() != QProcess::NotRunning && !deadline.hasExpired())
        QTest::qWait(20);
    m_output += m_process.readAllStandardOutput();
    if (m_process.state() != QProcess::NotRunning || m_process.exitCode() != 0) {
        *error = u"the accessibility listener did not end: "_s + QString::fromUtf8(m_process.readAllStandardError());
        return std::nullopt;
    }
    // The buffer still holds "ready" and "started", so only the last line is parsed as the answer.
    // Trimming comes first because a final newline would make the last piece empty.
    const QList<QByteArray> lines = m_output.trimmed().split('\n');
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(lines.isEmpty() ? QByteArray() : lines.last(), &parse);
    if (!doc.isArray()) {
        *error = u"the listener's answer is not JSON: "_s + parse.errorString();
        return std::nullopt;
    }
    QList<Event> events;
    for (const QJsonValue &v : doc.array()) {
        const QJsonObject o = v.toObject();
        events.append({o.value(u"type"_s).toString(), o.value(u"role"_s).toString(), o.value(u"name"_s).toString(),
                       o.value(u"detail1"_s).toInt(), o.value(u"at"_s).toDouble()});
    }
    return events;
}

} // namespace accessibility
