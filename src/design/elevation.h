#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class Palette;
class QQmlEngine;
class QJSEngine;

// A shadow: colour, blur radius and vertical offset (points); the horizontal offset is always 0.
struct Shadow
{
    Q_GADGET
    QML_VALUE_TYPE(shadow)
    Q_PROPERTY(QColor color MEMBER color CONSTANT)
    Q_PROPERTY(qreal radius MEMBER radius CONSTANT)
    Q_PROPERTY(qreal y MEMBER y CONSTANT)

public:
    QColor color;
    qreal radius = 0;
    qreal y = 0;

    bool operator==(const Shadow &other) const = default;
};

// The elevation tokens. `card` takes its colour from Palette.cardShadow, so cards cast no
// shadow in dark appearance.
class Elevation : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(Shadow card READ card NOTIFY changed)

public:
    explicit Elevation(Palette *palette, QObject *parent = nullptr);

    // The app's own (DesignObjects), else one over Palette::instance() made on first use.
    static Elevation *instance();
    static void setShared(Elevation *elevation);
    static Elevation *create(QQmlEngine *, QJSEngine *);

    Shadow card() const;

signals:
    void changed();

private:
    Palette *m_palette;
};
