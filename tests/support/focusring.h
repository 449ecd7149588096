#pragma once

// Whether a keyboard user sees where the focus is. The item with the keyboard focus must draw a
// focus ring that can be seen: a design ring (FocusRing, or a text field's edge while focused)
// around it, and drawing it changes the pixels around the item as the window shows them (so a
// ring that is hidden, transparent, covered or clipped away counts as missing).
//
// C++ view tests call CORVEL_VERIFY_FOCUS_RINGS(window, page) (or focusring::problem() for the
// focused item alone); Qt Quick tests reach the same through a FocusRingProbe their set-up hands
// to QML (`compare(focusRings.tabThrough(page), "")`).
// The window must be shown in a real X server (the pixels are read back).

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTest>

class QQuickItem;
class QQuickWindow;

namespace focusring {

// Empty when the item with the keyboard focus in `window` draws a visible ring; otherwise what
// is wrong, naming the item.
QString problem(QQuickWindow *window);

// Presses Tab from where the focus is until the focus comes back to the first stop it reached
// (at most `limit` presses), and checks every stop: each one lies inside `scope` and draws a
// visible ring. One sentence per fault; empty when every stop passes. `stops` (when given) gets
// a description of every stop, in order.
QStringList tabThrough(QQuickWindow *window, QQuickItem *scope, int limit = 60, QStringList *stops = nullptr);

// The item with the keyboard focus, described for a failure message.
QString describe(const QQuickItem *item);

} // namespace focusring

// The same checks for Qt Quick tests.
class FocusRingProbe : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // What is wrong with the focus ring of the focused item in `item`'s window; empty when fine.
    Q_INVOKABLE QString problem(QQuickItem *item) const;
    // focusring::tabThrough over `scope`'s window; the faults, joined by line breaks.
    Q_INVOKABLE QString tabThrough(QQuickItem *scope) const;
};

#define CORVEL_VERIFY_FOCUS_RINGS(window, scope)                                                 \
    do {                                                                                         \
        const QStringList corvelRingFaults = focusring::tabThrough(window, scope);               \
        QVERIFY2(corvelRingFaults.isEmpty(), qPrintable(corvelRingFaults.join(QLatin1Char('\n')))); \
    } while (false)
