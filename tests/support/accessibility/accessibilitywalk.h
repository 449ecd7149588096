#pragma once

// Reads a window as a screen reader does: over AT-SPI, from outside the process, and reports
// what such a user would miss. Tests that show a screen call
//
//     CORVEL_VERIFY_ACCESSIBLE(window);
//
// once the screen is in the state to check. The test program must run under
// tests/support/accessibility/with-atspi.sh (a private accessibility bus; it also sets
// QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 so that Qt joins it) and in an X server.
//
// The tree is read by atspi-walk.py (pyatspi) in a child process while this process's event loop
// runs, so Qt's bridge answers as it does for a real screen reader. The checks:
// - nothing hidden (not visible, or fully transparent) is in the tree; what is only scrolled out
//   of the window stays;
// - one node at most reads as focused, and a text, a heading or a paragraph reads as focusable
//   only while it has the focus;
// - every interactive node (buttons, fields, links, switches, menu items, list items…) has a name;
// - every group of tabs or choices (a segmented control) has a name;
// - every heading has a name, and no two headings have the same one (a reader that lists a
//   window's headings would list both);
// - no control holds a text that only repeats its name (it would be read twice);
// - every text the window shows (a visible, unclipped Text or TextEdit item that is not marked
//   decorative; a masked secret's bullets aside) reaches the tree, as a node's name, description
//   or text (inside a button, its name);
// - every disabled control is reported without the "enabled" and "sensitive" states.

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtTest>

#include <optional>

class QQuickItem;
class QQuickWindow;

namespace accessibility {

struct Node
{
    QString role;
    QString name;
    QString description;
    QString text;
    QStringList states;
    QList<Node> children;

    bool has(const QString &state) const { return states.contains(state); }
    // This node and every node below it, depth first.
    QList<const Node *> all() const;
};

// This process's accessibility tree as an outside AT-SPI client reads it; nullopt (with the
// reason in `error`) when it cannot be read.
std::optional<Node> readTree(QString *error);

// The node of `window` among the application's windows (by its title; the only window when
// there is one); null when it is not there.
const Node *windowNode(const Node &app, const QQuickWindow *window);

// The texts `window` shows now: visible, unclipped Text and TextEdit items not marked decorative.
QSet<QString> shownTexts(QQuickWindow *window);

// What a screen reader user would miss in `window`, one sentence each, given its node read after
// `shownBefore` was taken (texts that changed meanwhile are not held against the tree).
QStringList faults(QQuickWindow *window, const Node &node, const QSet<QString> &shownBefore);

// The controls of `node` on screen that read exactly alike (role, name and description), one
// sentence per reading with how many share it: a user can't tell which one acts on what.
QStringList sameReadings(const Node &node);

// Reads the tree once the window has drawn its pending changes and checks `window`: its faults,
// or the reason the tree could not be read.
QStringList check(QQuickWindow *window);

// The nodes of `window`'s tree whose items are hidden, described.
QStringList hiddenInTree(QQuickWindow *window);

// The item that has the keyboard focus in `window`, described for a failure message.
QString describeFocus(QQuickWindow *window);

// Whether `item` can be seen where it is: inside its window and the visible part of every
// clipping view around it; all of it, or its top part when it is taller than such a view.
bool isInSight(const QQuickItem *item);

// Presses Tab in `window` until the focus comes round again (at most `limit` presses) and says
// which control the focus reached out of sight, or nothing when each was in sight.
QString tabOutOfSight(QQuickWindow *window, int limit = 40);

} // namespace accessibility

#define CORVEL_VERIFY_ACCESSIBLE(window)                                                        \
    do {                                                                                        \
        const QStringList corvelFaults = accessibility::check(window);                          \
        QVERIFY2(corvelFaults.isEmpty(), qPrintable(corvelFaults.join(QLatin1Char('\n'))));      \
    } while (false)
