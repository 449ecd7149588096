#pragma once

#include "design/roundedmaterial.h"

#include <QColor>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <vector>

// A large rounded surface of one colour (the detail panel, a card), looking as a Rectangle with
// that radius and antialiasing looks, drawn in two parts: its inside, opaque when the colour is,
// and its rim, the edges fading out across one device pixel with the rounded corners. Qt Quick
// blends every pixel of an antialiased Rectangle over whatever lies behind it, and draws that
// first; an opaque inside lets the renderer draw each pixel of overlapping surfaces once, for the
// front-most of them (it draws opaque parts front to back and skips what they already cover).
// A window redraws all its pixels in every frame, so where a software rasterizer draws them
// (Mesa's, on many virtual desktops) the surfaces are most of the cost of a frame in which one
// small thing, a spinner, changes.
//
// Both parts are drawn in the rounded Rectangles' material (RoundedMaterial): no shader program
// of their own. The software scene graph gets the node a Rectangle makes there.
class RoundedFill : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)

public:
    // Points in item coordinates, three indices to a triangle.
    struct Mesh
    {
        std::vector<RoundedMaterial::Vertex> vertices;
        std::vector<quint16> indices;
    };

    explicit RoundedFill(QQuickItem *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);

    // The inside of a `width` × `height` surface with corners of `radius`: the rectangle less
    // its corners and less half a device pixel along its edges, at full coverage.
    static Mesh inside(qreal width, qreal height, qreal radius, qreal devicePixelRatio);
    // Its rim: from half a device pixel inside the outline (full coverage) to half a pixel
    // outside it (none) along the straight edges, and the corners, filled to that band.
    static Mesh rim(qreal width, qreal height, qreal radius, qreal devicePixelRatio);

signals:
    void colorChanged();
    void radiusChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *data) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    QColor m_color = QColor(Qt::white);
    qreal m_radius = 0;
};
