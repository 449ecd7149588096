#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// Symbol names (the dotted names screens use, such as "checkmark.circle.fill") and the glyph of
// the bundled symbol font that draws each of them.
namespace Symbols {

// The glyph for a name, or an empty string when the table has no such name.
QString glyph(QStringView name);
bool contains(QStringView name);
QStringList names();
// Drawn in place of a name missing from the table, so a mistake shows instead of a blank.
QString missingGlyph();

} // namespace Symbols

// The symbol table for QML; `Icon` draws with it.
class SymbolTable : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Symbols)
    QML_SINGLETON

public:
    static SymbolTable *create(QQmlEngine *, QJSEngine *);

    // The glyph for `name`; for an unknown name a warning and the missing-symbol glyph.
    Q_INVOKABLE QString glyph(const QString &name) const;
    Q_INVOKABLE bool contains(const QString &name) const { return Symbols::contains(name); }
    Q_INVOKABLE QStringList names() const { return Symbols::names(); }

private:
    explicit SymbolTable(QObject *parent = nullptr) : QObject(parent) {}
};
