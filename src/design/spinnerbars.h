#pragma once

#include <QColor>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <vector>

// The twelve bars of the indeterminate spinner (Spinner.qml turns them), drawn as one node of
// plain coloured triangles whose edges fade out over one device pixel, the way an antialiased
// rounded Rectangle's do. Twelve rotated Rectangles would each need the smooth-edge material's
// full transform, so the scene graph could not batch them and would build a shader program of
// their own for them in the window's first frame; coloured triangles batch with the window's
// other plain shapes whatever their rotation.
//
// The bars lie on the largest circle inside the item: each is a ninth of the diameter wide (at
// least 1.5) and 0.28 of it long, its outer end touching the circle, bar i turned by i × 30° and
// drawn at opacity 0.18 + 0.82 × i / 11.
class SpinnerBars : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    static constexpr int kBars = 12;

    // A point of the mesh in item coordinates; `alpha` is the edge's coverage times the bar's
    // opacity (the colour's own alpha comes on top).
    struct Vertex
    {
        float x = 0;
        float y = 0;
        float alpha = 0;
    };
    struct Mesh
    {
        std::vector<Vertex> vertices;
        std::vector<quint16> indices; // triangles
    };

    explicit SpinnerBars(QQuickItem *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &color);

    static qreal barOpacity(int index);
    // The bars of a wheel of `diameter` at its top-left corner, edges faded over one device pixel.
    static Mesh mesh(qreal diameter, qreal devicePixelRatio);

signals:
    void colorChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *data) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    QColor m_color = QColor(Qt::black);
};
