/*
 * Builds the card shadow on each request from the palette's current colour, and passes on the
 * palette's change signal so that bindings ask again.
 */
#include "design/elevation.h"

#include "design/palette.h"

#include <QPointer>
#include <QQmlEngine>

Elevation::Elevation(Palette *palette, QObject *parent)
    : QObject(parent)
    , m_palette(palette)
{
    connect(m_palette, &Palette::changed, this, &Elevation::changed);
}

namespace {
QPointer<Elevation> sharedElevation;
} // namespace

void Elevation::setShared(Elevation *elevation)
{
    sharedElevation = elevation;
}

Elevation *Elevation::instance()
{
    if (sharedElevation)
        return sharedElevation;
    static QPointer<Elevation> elevation;
    // The fallback is a child of the palette and dies with it; the QPointer then reads null and
    // the next call makes another.
    if (!elevation)
        elevation = new Elevation(Palette::instance(), Palette::instance());
    return elevation;
}

Elevation *Elevation::create(QQmlEngine *, QJSEngine *)
{
    Elevation *e = instance();
    QQmlEngine::setObjectOwnership(e, QQmlEngine::CppOwnership);
    return e;
}

Shadow Elevation::card() const
{
    return Shadow{m_palette->cardShadow(), 16, 7};
}
