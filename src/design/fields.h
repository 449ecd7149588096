#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// The metrics of a text field or editor: its height (the single-line field's fixed height), the
// corner radius, the paddings, the text's weight and size, and the size of its glyphs.
struct FieldSize
{
    Q_GADGET
    QML_VALUE_TYPE(corvelFieldSize)
    Q_PROPERTY(qreal height MEMBER height CONSTANT)
    Q_PROPERTY(qreal radius MEMBER radius CONSTANT)
    Q_PROPERTY(qreal horizontalPadding MEMBER horizontalPadding CONSTANT)
    Q_PROPERTY(qreal verticalPadding MEMBER verticalPadding CONSTANT)
    Q_PROPERTY(int fontWeight MEMBER fontWeight CONSTANT)
    Q_PROPERTY(qreal fontSize MEMBER fontSize CONSTANT)
    Q_PROPERTY(qreal iconSize MEMBER iconSize CONSTANT)

public:
    qreal height = 32;
    qreal radius = 9;
    qreal horizontalPadding = 12;
    qreal verticalPadding = 7;
    int fontWeight = 400; // QFont::Normal
    qreal fontSize = 13;
    qreal iconSize = 12;

    // Every form field; the default.
    static FieldSize regular();
    // Prominent single fields such as the hub's name.
    static FieldSize large();

    bool operator==(const FieldSize &other) const = default;
};

// The two presets for QML: `size: CorvelFieldSize.large`.
class FieldSizes : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(CorvelFieldSize)
    QML_SINGLETON
    Q_PROPERTY(FieldSize regular READ regular CONSTANT)
    Q_PROPERTY(FieldSize large READ large CONSTANT)

public:
    static FieldSizes *create(QQmlEngine *, QJSEngine *);

    static FieldSize regular() { return FieldSize::regular(); }
    static FieldSize large() { return FieldSize::large(); }

    // The reveal button's texts of a secure field.
    Q_INVOKABLE static QString revealLabel(bool revealed);
    // The reveal button's glyph: "eye" while the text is hidden, "eye.slash" while shown.
    Q_INVOKABLE static QString revealSymbol(bool revealed);

private:
    explicit FieldSizes(QObject *parent = nullptr) : QObject(parent) {}
};

// Plain text, or a password shown as bullets until the user reveals it.
namespace CorvelTextFieldKind {
Q_NAMESPACE
QML_ELEMENT
enum Kind { Plain, Secure };
Q_ENUM_NS(Kind)
} // namespace CorvelTextFieldKind

// A screen's own focus flag for one field, when the screen moves focus itself. The field gains
// keyboard focus when `value` turns true, drops it when it turns false, and writes its own focus
// back into `value`; a click anywhere on the field sets it to true. A screen model owns one per
// field it steers and hands it to the field (`focusFlag: model.nameFocus`); QML may also make one.
class FocusFlag : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool value READ value WRITE setValue NOTIFY valueChanged)

public:
    explicit FocusFlag(QObject *parent = nullptr) : QObject(parent) {}

    bool value() const { return m_value; }
    void setValue(bool value);

signals:
    void valueChanged();

private:
    bool m_value = false;
};
