/*
 * Expands the token table three times: into an index enum, a list built at run time and one getter
 * per token. A getter passes its index to pick(), which reads the list and asks the settings which
 * value applies; lookups by name search the same list. When the settings change appearance, the
 * palette passes that on as changed(). instance() prefers the palette given to setShared() and
 * otherwise makes a fallback.
 */
#include "design/palette.h"

#include "design/accessiblecontrols.h"
#include "design/desktopsettings.h"

#include <QPointer>
#include <QQmlEngine>

namespace {

QColor whiteLevel(double level, double alpha)
{
    return QColor::fromRgbF(float(level), float(level), float(level), float(alpha));
}

QColor components(double r, double g, double b)
{
    return QColor::fromRgbF(float(r), float(g), float(b), 1.0f);
}

// Numbers the rows in table order (Index_panel is 0, Index_card is 1), so that an index is also
// the row's position in tokens().
enum TokenIndex {
#define CORVEL_PALETTE_INDEX(name, light, dark) Index_##name,
    CORVEL_PALETTE_TOKENS(CORVEL_PALETTE_INDEX)
#undef CORVEL_PALETTE_INDEX
};

} // namespace

const QList<PaletteToken> &Palette::tokens()
{
    // Built once, on first use; a function-local static is safe when two threads race.
    static const QList<PaletteToken> table = [] {
        QList<PaletteToken> t;
#define W(level, alpha) whiteLevel(level, alpha)
#define C(r, g, b) components(r, g, b)
#define CORVEL_PALETTE_ROW(name, light, dark)                                          \
    t.append(PaletteToken{#name, light, dark, qstrcmp(#name, "darkGlassTint") != 0});
        // Only this expansion uses the light and dark arguments, so W and C are defined just
        // around it. The fixed colour is told by its name: renaming that row means changing the
        // string above too.
        CORVEL_PALETTE_TOKENS(CORVEL_PALETTE_ROW)
#undef CORVEL_PALETTE_ROW
#undef C
#undef W
        return t;
    }();
    return table;
}

// The pointer leads into the static table, so callers must not delete it. An unknown name gives
// null.
const PaletteToken *Palette::token(QStringView name)
{
    for (const PaletteToken &t : tokens()) {
        if (name == QLatin1String(t.name))
            return &t;
    }
    return nullptr;
}

QColor Palette::resolveColor(AppearanceName appearance, const QColor &dark, const QColor &light)
{
    return appearance == AppearanceName::Dark ? dark : light;
}

QColor Palette::valueFor(QStringView name, bool dark)
{
    const PaletteToken *t = token(name);
    if (!t)
        return {};
    if (!t->dynamic)
        return t->light;
    return resolveColor(dark ? AppearanceName::Dark : AppearanceName::Light, t->dark, t->light);
}

Palette::Palette(DesktopSettings *settings, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
{
    // No chosen colour is stored, so forwarding the signal is enough: bindings call the getters
    // again and these ask the settings anew.
    connect(m_settings, &DesktopSettings::darkChanged, this, &Palette::changed);
}

namespace {
// Turns null by itself when the palette is destroyed, so instance() then falls back instead of
// returning a dangling pointer.
QPointer<Palette> sharedPalette;
} // namespace

void Palette::setShared(Palette *palette)
{
    sharedPalette = palette;
}

Palette *Palette::instance()
{
    if (sharedPalette)
        return sharedPalette;
    // The fallback is a child of the settings and is deleted with them; the pointer then reads
    // null and the next call makes a new one.
    static QPointer<Palette> palette;
    if (!palette)
        palette = new Palette(DesktopSettings::instance(), DesktopSettings::instance());
    return palette;
}

Palette *Palette::create(QQmlEngine *, QJSEngine *)
{
    // Every screen reads the palette: the accessibility of its items is in place by then too
    // (this also keeps that code linked into every program that shows a screen).
    AccessibleControls::install();
    Palette *p = instance();
    // Without this the QML engine would take ownership of the singleton and delete an object that
    // C++ code still shares.
    QQmlEngine::setObjectOwnership(p, QQmlEngine::CppOwnership);
    return p;
}

QStringList Palette::tokenNames()
{
    QStringList names;
    for (const PaletteToken &t : tokens())
        names.append(QString::fromLatin1(t.name));
    return names;
}

bool Palette::isDark() const
{
    return m_settings->isDark();
}

QColor Palette::pick(int index) const
{
    const PaletteToken &t = tokens().at(index);
    if (!t.dynamic)
        return t.light;
    return resolveColor(isDark() ? AppearanceName::Dark : AppearanceName::Light, t.dark, t.light);
}

// The row `ink` becomes `QColor Palette::ink() const { return pick(Index_ink); }`. A new row
// therefore also needs its getter declared in the class.
#define CORVEL_PALETTE_DEFINE(name, light, dark)                                       \
    QColor Palette::name() const { return pick(Index_##name); }
CORVEL_PALETTE_TOKENS(CORVEL_PALETTE_DEFINE)
#undef CORVEL_PALETTE_DEFINE
