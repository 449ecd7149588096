/*
 * Holds the two field size presets, the reveal button's label and symbol, and the setter of the
 * focus flag.
 */
#include "design/fields.h"

#include <QFont>
#include <QQmlEngine>

FieldSize FieldSize::regular()
{
    // The values follow the member order of FieldSize, so reordering its members would silently
    // shift them.
    static const FieldSize size{32, 9, 12, 7, QFont::Normal, 13, 12};
    return size;
}

FieldSize FieldSize::large()
{
    static const FieldSize size{40, 11, 14, 9, QFont::Medium, 17, 13};
    return size;
}

FieldSizes *FieldSizes::create(QQmlEngine *engine, QJSEngine *)
{
    return new FieldSizes(engine);
}

QString FieldSizes::revealLabel(bool revealed)
{
    return revealed ? QStringLiteral("Hide password") : QStringLiteral("Show password");
}

QString FieldSizes::revealSymbol(bool revealed)
{
    return revealed ? QStringLiteral("eye.slash") : QStringLiteral("eye");
}

void FocusFlag::setValue(bool value)
{
    // Stops a field that writes its focus back from setting off another round of signals.
    if (m_value == value)
        return;
    m_value = value;
    emit valueChanged();
}
