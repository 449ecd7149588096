#pragma once

#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// The soft shadow under a rounded card, drawn as a nine-patch of one small pre-blurred image, so
// that every scene-graph backend draws it (the software renderer has no shader effects, and a
// shadow that silently disappears there would go unnoticed) and a large card costs no more than
// a small one: no image of the card's size is painted or uploaded.
//
// Lay it out over the card's rectangle grown by `extent` on every side and moved down by
// `offsetY` (CardSurface does this); the card's rounded shape sits `extent` inside the item's
// edges. A fully transparent `color` paints nothing.
class CardShadow : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(qreal blur READ blur WRITE setBlur NOTIFY changed)
    Q_PROPERTY(qreal cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY changed)
    Q_PROPERTY(qreal offsetY READ offsetY WRITE setOffsetY NOTIFY changed)
    // How far the shadow reaches past the card (three standard deviations of its blur).
    Q_PROPERTY(qreal extent READ extent NOTIFY changed)

public:
    explicit CardShadow(QQuickItem *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    qreal blur() const { return m_blur; }
    void setBlur(qreal blur);
    qreal cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(qreal radius);
    qreal offsetY() const { return m_offsetY; }
    void setOffsetY(qreal offset);
    qreal extent() const;

    // The blurred nine-patch for a corner radius and blur, opaque black; exposed for tests.
    static QImage ninePatch(int cornerRadius, qreal blur, qreal devicePixelRatio);
    // The nine-patch in `color` (its alpha included), premultiplied; shared by every shadow
    // of the same look.
    static QImage tintedNinePatch(int cornerRadius, qreal blur, qreal devicePixelRatio, const QColor &color);

protected:
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *data) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

signals:
    void changed();

private:
    void update();

    QColor m_color = QColor(0, 0, 0, 0);
    qreal m_blur = 16;
    qreal m_cornerRadius = 16;
    qreal m_offsetY = 7;
};
