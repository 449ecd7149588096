#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class DesktopSettings;
class QQmlEngine;
class QJSEngine;

// Every colour token: its name, its light and dark values as defining decimals, and whether it
// follows the appearance. The table is the single source of the colour values; the QML
// singleton below reads it.
//   W(level, alpha): a white level with an alpha;  C(r, g, b): components at full opacity.
// The success, warning and error colours are read as words too (status badges, error sentences,
// "Couldn't copy"), not only as marks: their light values are dark enough for 4.5:1 on every
// surface and hovered row such words sit on.
#define CORVEL_PALETTE_TOKENS(X)                                                        \
    X(panel,           W(1, 1),            C(0.098, 0.098, 0.09))                       \
    X(card,            C(0.961, 0.965, 0.973), C(0.133, 0.133, 0.125))                  \
    X(canvas,          C(0.925, 0.933, 0.945), C(0.067, 0.067, 0.063))                  \
    X(panelEdge,       W(0, 0.045),        W(1, 0.04))                                  \
    X(raised,          C(0.937, 0.945, 0.957), C(0.165, 0.165, 0.153))                  \
    X(popover,         W(1, 1),            C(0.176, 0.176, 0.165))                      \
    X(well,            C(0.922, 0.929, 0.945), C(0.075, 0.075, 0.071))                  \
    X(wellEdge,        W(0, 0.045),        W(1, 0))                                     \
    X(control,         C(0.902, 0.91, 0.925), C(0.196, 0.192, 0.18))                    \
    X(darkGlassTint,   W(0.44, 0.52),      W(0.44, 0.52))                               \
    X(hover,           W(0, 0.04),         W(1, 0.05))                                  \
    X(pressed,         W(0, 0.075),        W(1, 0.09))                                  \
    X(onAccent,        W(1, 1),            W(1, 1))                                     \
    X(selection,       W(0, 0.065),        W(1, 0.085))                                 \
    X(segmentSelected, W(1, 1),            C(0.29, 0.286, 0.271))                       \
    X(segmentShadow,   W(0, 0.12),         W(0, 0.25))                                  \
    X(ink,             W(0, 0.88),         W(1, 0.92))                                  \
    X(inkSecondary,    W(0, 0.66),         W(1, 0.64))                                  \
    X(inkTertiary,     W(0, 0.6),          W(1, 0.57))                                  \
    X(hairline,        W(0, 0.07),         W(1, 0.075))                                 \
    X(controlEdge,     W(0, 0.46),         W(1, 0.4))                                   \
    X(focusRing,       C(0.227, 0.396, 0.76), C(0.533, 0.655, 0.933))                   \
    X(accent,          C(0.227, 0.396, 0.76), C(0.271, 0.443, 0.808))                   \
    X(accentText,      C(0.216, 0.376, 0.741), C(0.533, 0.655, 0.933))                  \
    X(accentTint,      C(0.867, 0.902, 0.973), C(0.122, 0.161, 0.275))                  \
    X(positive,        C(0.162, 0.441, 0.283), C(0.4, 0.737, 0.541))                    \
    X(warning,         C(0.579, 0.329, 0.057), C(0.933, 0.643, 0.337))                  \
    X(warningTint,     C(0.975, 0.925, 0.845), C(0.24, 0.185, 0.095))                   \
    X(critical,        C(0.681, 0.248, 0.212), C(0.933, 0.471, 0.424))                  \
    X(cardShadow,      W(0, 0.08),         W(0, 0))                                     \
    X(popoverShadow,   W(0, 0.07),         W(0, 0.34))

// The appearance a colour is asked for. `Unknown` stands for an appearance that matches
// neither light nor dark; it draws the light value.
enum class AppearanceName { Light, Dark, Unknown };

struct PaletteToken
{
    const char *name;
    QColor light;
    QColor dark;
    bool dynamic; // false only for the one fixed colour
};

// The colour tokens for the current appearance. One instance per process, shared with QML as
// the `Palette` singleton; every property changes together when the appearance flips, so
// bindings redraw without rebuilding their items.
//
// QML reads it as `CorvelPalette`: Qt Quick has a `Palette` type of its own, and the two names
// would shadow each other differently at run time and in the linter.
class Palette : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(CorvelPalette)
    QML_SINGLETON
    Q_PROPERTY(bool dark READ isDark NOTIFY changed)

    // One property per token, in the table's order.
    Q_PROPERTY(QColor panel READ panel NOTIFY changed)
    Q_PROPERTY(QColor card READ card NOTIFY changed)
    Q_PROPERTY(QColor canvas READ canvas NOTIFY changed)
    Q_PROPERTY(QColor panelEdge READ panelEdge NOTIFY changed)
    Q_PROPERTY(QColor raised READ raised NOTIFY changed)
    Q_PROPERTY(QColor popover READ popover NOTIFY changed)
    Q_PROPERTY(QColor well READ well NOTIFY changed)
    Q_PROPERTY(QColor wellEdge READ wellEdge NOTIFY changed)
    Q_PROPERTY(QColor control READ control NOTIFY changed)
    Q_PROPERTY(QColor darkGlassTint READ darkGlassTint NOTIFY changed)
    Q_PROPERTY(QColor hover READ hover NOTIFY changed)
    Q_PROPERTY(QColor pressed READ pressed NOTIFY changed)
    Q_PROPERTY(QColor onAccent READ onAccent NOTIFY changed)
    Q_PROPERTY(QColor selection READ selection NOTIFY changed)
    Q_PROPERTY(QColor segmentSelected READ segmentSelected NOTIFY changed)
    Q_PROPERTY(QColor segmentShadow READ segmentShadow NOTIFY changed)
    Q_PROPERTY(QColor ink READ ink NOTIFY changed)
    Q_PROPERTY(QColor inkSecondary READ inkSecondary NOTIFY changed)
    Q_PROPERTY(QColor inkTertiary READ inkTertiary NOTIFY changed)
    Q_PROPERTY(QColor hairline READ hairline NOTIFY changed)
    Q_PROPERTY(QColor controlEdge READ controlEdge NOTIFY changed)
    Q_PROPERTY(QColor focusRing READ focusRing NOTIFY changed)
    Q_PROPERTY(QColor accent READ accent NOTIFY changed)
    Q_PROPERTY(QColor accentText READ accentText NOTIFY changed)
    Q_PROPERTY(QColor accentTint READ accentTint NOTIFY changed)
    Q_PROPERTY(QColor positive READ positive NOTIFY changed)
    Q_PROPERTY(QColor warning READ warning NOTIFY changed)
    Q_PROPERTY(QColor warningTint READ warningTint NOTIFY changed)
    Q_PROPERTY(QColor critical READ critical NOTIFY changed)
    Q_PROPERTY(QColor cardShadow READ cardShadow NOTIFY changed)
    Q_PROPERTY(QColor popoverShadow READ popoverShadow NOTIFY changed)

public:
    // Follows `settings` (which must outlive the palette).
    explicit Palette(DesktopSettings *settings, QObject *parent = nullptr);

    // The process-wide palette: the app's own (DesignObjects), else one over
    // DesktopSettings::instance() made on first use.
    static Palette *instance();
    static void setShared(Palette *palette);
    static Palette *create(QQmlEngine *, QJSEngine *);

    // Every token in declaration order.
    static const QList<PaletteToken> &tokens();
    static const PaletteToken *token(QStringView name);

    // The provider of every dynamic colour: the dark value for a dark appearance, the light
    // value for a light one and for one that matches neither.
    static QColor resolveColor(AppearanceName appearance, const QColor &dark, const QColor &light);

    // A token's value for an appearance; an invalid colour for an unknown name.
    static QColor valueFor(QStringView name, bool dark);

    bool isDark() const;

    // Names of every token in declaration order (for swatch views such as the gallery).
    Q_INVOKABLE static QStringList tokenNames();

    QColor panel() const;
    QColor card() const;
    QColor canvas() const;
    QColor panelEdge() const;
    QColor raised() const;
    QColor popover() const;
    QColor well() const;
    QColor wellEdge() const;
    QColor control() const;
    QColor darkGlassTint() const;
    QColor hover() const;
    QColor pressed() const;
    QColor onAccent() const;
    QColor selection() const;
    QColor segmentSelected() const;
    QColor segmentShadow() const;
    QColor ink() const;
    QColor inkSecondary() const;
    QColor inkTertiary() const;
    QColor hairline() const;
    QColor controlEdge() const;
    QColor focusRing() const;
    QColor accent() const;
    QColor accentText() const;
    QColor accentTint() const;
    QColor positive() const;
    QColor warning() const;
    QColor warningTint() const;
    QColor critical() const;
    QColor cardShadow() const;
    QColor popoverShadow() const;

signals:
    void changed();

private:
    QColor pick(int index) const;

    DesktopSettings *m_settings;
};
