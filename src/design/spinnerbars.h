#pragma once

#include "design/roundedmaterial.h"

#include <QColor>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <vector>

// The twelve bars of the indeterminate spinner (Spinner.qml steps them), drawn as one node of
// triangles whose edges fade out over one device pixel, the way an antialiased rounded
// Rectangle's do, in the material of the window's rounded Rectangles. Rotated Rectangles (or a
// rotated item) would need that material's full transform, which the scene graph cannot batch:
// it would build a shader program of their own for them in the window's first frame. The turn
// is in the vertices instead, so the bars batch with the window's rounded Rectangles.
//
// The bars lie on the largest circle inside the item: each is a ninth of the diameter wide (at
// least 1.5) and 0.28 of it long, its outer end touching the circle; bar i is drawn at opacity
// 0.18 + 0.82 × i / 11 and turned by (i + step) × 30°. The software scene graph, which has no
// shaders, gets the same bars painted into an image.
class SpinnerBars : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(int step READ step WRITE setStep NOTIFY stepChanged)

public:
    static constexpr int kBars = 12;

    // Points in item coordinates; a point's coverage is the edge's times the bar's opacity (the
    // colour's own alpha comes on top).
    struct Mesh
    {
        std::vector<RoundedMaterial::Vertex> vertices;
        std::vector<quint16> indices; // triangles
    };

    explicit SpinnerBars(QQuickItem *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    int step() const { return m_step; }
    void setStep(int step);

    static qreal barOpacity(int index);
    // The bars of a wheel of `diameter` at its top-left corner, turned by `step` bars, edges
    // faded over one device pixel.
    static Mesh mesh(qreal diameter, qreal devicePixelRatio, int step = 0);

signals:
    void colorChanged();
    void stepChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *data) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    // One bar of a wheel of `diameter`, upright: its width, its length and its ends' radius.
    struct Bar
    {
        qreal width;
        qreal length;
        qreal radius;
    };
    static Bar barShape(qreal diameter);
    // For scene graphs without shaders: the bars painted into an image.
    QSGNode *paintedNode(QSGNode *oldNode, qreal diameter, qreal dpr);

    QColor m_color = QColor(Qt::black);
    int m_step = 0;
};
