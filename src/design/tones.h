#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// The states and tones of the step and status components, and of the button styles. Each is a
// namespace so QML reads them as `StepRowState.Running`, `StatusBadgeTone.Positive`, …
// (QML needs enum keys to start with a capital letter).

// Where one step of a checklist stands.
namespace StepRowState {
Q_NAMESPACE
QML_ELEMENT
enum State { Pending, Running, Done, Failed };
Q_ENUM_NS(State)
} // namespace StepRowState

// What a focus panel asks of the user: act, wait for someone else, done, or a problem.
namespace FocusTone {
Q_NAMESPACE
QML_ELEMENT
enum Tone { Action, Waiting, Done, Problem };
Q_ENUM_NS(Tone)
} // namespace FocusTone

namespace StatusBadgeTone {
Q_NAMESPACE
QML_ELEMENT
enum Tone { Positive, Warning, Critical, Neutral };
Q_ENUM_NS(Tone)
} // namespace StatusBadgeTone

namespace FactRowTone {
Q_NAMESPACE
QML_ELEMENT
enum Tone { Neutral, Positive, Warning };
Q_ENUM_NS(Tone)
} // namespace FactRowTone

namespace StatStripTone {
Q_NAMESPACE
QML_ELEMENT
enum Tone { Normal, Warning, Muted };
Q_ENUM_NS(Tone)
} // namespace StatStripTone

// A hub's reachability in the order the hub connection declares it (checking, online,
// offline), so its values can be handed to HubStatusBadge as they are.
namespace HubConnectionState {
Q_NAMESPACE
QML_ELEMENT
enum Connection { Checking, Online, Offline };
Q_ENUM_NS(Connection)
} // namespace HubConnectionState

namespace CorvelButtonSize {
Q_NAMESPACE
QML_ELEMENT
enum Size { Regular, Small };
Q_ENUM_NS(Size)
} // namespace CorvelButtonSize

// The pointer's relation to a card button.
namespace CardButtonPointer {
Q_NAMESPACE
QML_ELEMENT
enum Pointer { Away, Over, Down };
Q_ENUM_NS(Pointer)
} // namespace CardButtonPointer

// The rules and fixed texts of the components: which colour each tone draws in, what a hub's
// reachability reads, the pill sizes, how progress is clamped and when an action shows.
// Colour maps take the appearance as an argument, so a QML binding that passes `Palette.dark`
// redraws when the appearance changes.
class Tones : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString soonText READ soonText CONSTANT)
    Q_PROPERTY(QString checkAgainText READ checkAgainText CONSTANT)
    Q_PROPERTY(QString progressText READ progressText CONSTANT)

public:
    static Tones *create(QQmlEngine *, QJSEngine *);

    static QString soonText();
    static QString checkAgainText();
    static QString progressText();

    Q_INVOKABLE static QColor stepTitleColor(int state, bool dark);
    // The colour of the mark: the ring for pending, the spinner for running, the glyph otherwise.
    Q_INVOKABLE static QColor stepMarkColor(int state, bool dark);
    // The glyph of the mark; empty for pending (a ring) and running (a spinner).
    Q_INVOKABLE static QString stepMarkSymbol(int state);

    Q_INVOKABLE static QColor focusTileColor(int tone, bool dark);
    Q_INVOKABLE static QColor focusGlyphColor(int tone, bool dark);

    Q_INVOKABLE static QColor statusDotColor(int tone, bool dark);
    Q_INVOKABLE static QColor statusTextColor(int tone, bool dark);

    Q_INVOKABLE static QColor factGlyphColor(int tone, bool dark);
    Q_INVOKABLE static QColor statValueColor(int tone, bool dark);

    Q_INVOKABLE static QString hubStatusText(int connection);
    Q_INVOKABLE static int hubStatusTone(int connection);

    // Progress drawn by a bar: below 0 (or not a number) is 0, above 1 is 1.
    Q_INVOKABLE static double clampProgress(double progress);
    // A status line shows its action only with both a title and a handler.
    Q_INVOKABLE static bool showsAction(const QString &label, bool hasHandler);

    Q_INVOKABLE static int pillHeight(int size);
    Q_INVOKABLE static int pillPadding(int size);
    Q_INVOKABLE static int pillLabelSize(int size);

    Q_INVOKABLE static int cardPointer(bool enabled, bool pressed, bool hovered);

    // A hub's initial for its avatar: the first character (grapheme cluster) of the name without
    // blanks and line breaks at its ends, in capitals; "?" for a blank name.
    Q_INVOKABLE static QString avatarInitial(const QString &name);

private:
    explicit Tones(QObject *parent = nullptr) : QObject(parent) {}
};
