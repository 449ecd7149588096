/*
 * Turns the states and tones of the components into colours, symbols, texts and sizes. The
 * functions are static and keep no state: each result follows from the arguments, with colours
 * looked up by name in Palette for the light or dark appearance. States and tones arrive as plain
 * ints from QML, so each mapping has a fallback for values outside its enum.
 */
#include "design/tones.h"

#include "design/palette.h"
#include "records/text.h"

#include <QQmlEngine>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace {

QColor token(const char *name, bool dark)
{
    return Palette::valueFor(QString::fromLatin1(name), dark);
}

// Scales the alpha the colour already has instead of replacing it: 0.16 on an opaque colour gives
// 0.16, on a half-transparent one 0.08.
QColor withOpacity(QColor c, double opacity)
{
    c.setAlphaF(float(c.alphaF() * opacity));
    return c;
}

} // namespace

Tones *Tones::create(QQmlEngine *engine, QJSEngine *)
{
    // The engine as parent ties the singleton's life to that engine.
    return new Tones(engine);
}

QString Tones::soonText()
{
    return tr("Soon");
}

QString Tones::checkAgainText()
{
    return tr("Check again");
}

QString Tones::progressText()
{
    return tr("Progress");
}

QColor Tones::stepTitleColor(int state, bool dark)
{
    // Only a pending step is dimmed; running, done and failed steps share the full ink, as does an
    // unknown state.
    return token(state == StepRowState::Pending ? "inkTertiary" : "ink", dark);
}

QColor Tones::stepMarkColor(int state, bool dark)
{
    switch (state) {
    case StepRowState::Pending:
        return token("hairline", dark);
    case StepRowState::Done:
        return token("positive", dark);
    case StepRowState::Failed:
        return token("critical", dark);
    // Running lands here, together with any value outside the enum.
    default:
        return token("inkSecondary", dark);
    }
}

QString Tones::stepMarkSymbol(int state)
{
    switch (state) {
    case StepRowState::Done:
        // This name and the one for Failed must exist in the symbol table, or the missing-symbol
        // glyph is drawn instead.
        return QStringLiteral("checkmark.circle.fill");
    case StepRowState::Failed:
        return QStringLiteral("xmark.circle.fill");
    default:
        return {};
    }
}

QColor Tones::focusTileColor(int tone, bool dark)
{
    switch (tone) {
    case FocusTone::Done:
        return withOpacity(token("positive", dark), 0.16);
    case FocusTone::Problem:
        return withOpacity(token("critical", dark), 0.14);
    // Action and Waiting share the accent tint, which is used as the palette gives it, without
    // further opacity.
    default:
        return token("accentTint", dark);
    }
}

QColor Tones::focusGlyphColor(int tone, bool dark)
{
    switch (tone) {
    case FocusTone::Done:
        return token("positive", dark);
    case FocusTone::Problem:
        return token("critical", dark);
    default:
        return token("accentText", dark);
    }
}

QColor Tones::statusDotColor(int tone, bool dark)
{
    switch (tone) {
    case StatusBadgeTone::Positive:
        return token("positive", dark);
    case StatusBadgeTone::Warning:
        return token("warning", dark);
    case StatusBadgeTone::Critical:
        return token("critical", dark);
    default:
        return token("inkTertiary", dark);
    }
}

QColor Tones::statusTextColor(int tone, bool dark)
{
    // Text is a shade stronger than the dot here: Neutral (3) has an inkTertiary dot but
    // inkSecondary text. The range test relies on Neutral being the last enum value; without it an
    // unknown tone would take the dot's fallback.
    if (tone == StatusBadgeTone::Neutral || tone < 0 || tone > StatusBadgeTone::Neutral)
        return token("inkSecondary", dark);
    return statusDotColor(tone, dark);
}

QColor Tones::factGlyphColor(int tone, bool dark)
{
    switch (tone) {
    case FactRowTone::Positive:
        return token("positive", dark);
    case FactRowTone::Warning:
        return token("warning", dark);
    default:
        return token("inkTertiary", dark);
    }
}

QColor Tones::statValueColor(int tone, bool dark)
{
    switch (tone) {
    case StatStripTone::Warning:
        return token("warning", dark);
    case StatStripTone::Muted:
        return token("inkTertiary", dark);
    default:
        return token("ink", dark);
    }
}

QString Tones::hubStatusText(int connection)
{
    switch (connection) {
    case HubConnectionState::Online:
        return tr("Online");
    case HubConnectionState::Offline:
        return tr("Offline");
    default:
        return tr("Checking\u2026");
    }
}

int Tones::hubStatusTone(int connection)
{
    // The cases must stay in line with hubStatusText, so text and tone describe the same state; an
    // unknown value reads as checking in both.
    switch (connection) {
    case HubConnectionState::Online:
        return StatusBadgeTone::Positive;
    case HubConnectionState::Offline:
        return StatusBadgeTone::Warning;
    default:
        return StatusBadgeTone::Neutral;
    }
}

double Tones::clampProgress(double progress)
{
    // Has to come before the clamp: comparisons with NaN are false, so std::clamp would pass it
    // through. Infinities are clamped like other numbers.
    if (std::isnan(progress))
        return 0;
    return std::clamp(progress, 0.0, 1.0);
}

bool Tones::showsAction(const QString &label, bool hasHandler)
{
    return !label.isEmpty() && hasHandler;
}

int Tones::pillHeight(int size)
{
    // Any size other than Small gets the regular measures, here and in the two functions below.
    return size == CorvelButtonSize::Small ? 26 : 32;
}

int Tones::pillPadding(int size)
{
    return size == CorvelButtonSize::Small ? 12 : 16;
}

int Tones::pillLabelSize(int size)
{
    return size == CorvelButtonSize::Small ? 12 : 13;
}

int Tones::cardPointer(bool enabled, bool pressed, bool hovered)
{
    // The order sets the precedence: disabled beats pressed, and pressed beats hovered, so a
    // disabled button reads as Away even while held down.
    if (!enabled)
        return CardButtonPointer::Away;
    if (pressed)
        return CardButtonPointer::Down;
    return hovered ? CardButtonPointer::Over : CardButtonPointer::Away;
}

QString Tones::avatarInitial(const QString &name)
{
    // White space and line breaks at both ends, as the name's own edges.
    const QString trimmedName = trimmed(name, TrimSet::BlanksAndLineBreaks);
    if (trimmedName.isEmpty())
        return QStringLiteral("?");
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, trimmedName);
    const qsizetype next = graphemes.toNextBoundary();
    // Cutting at a grapheme boundary keeps a letter and its combining accents together.
    // toNextBoundary gives -1 when it finds none, and then the whole name is used. Capitals may be
    // longer than the original: "ß" becomes "SS".
    return trimmedName.left(next > 0 ? next : trimmedName.size()).toUpper();
}
