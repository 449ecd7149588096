/*
 * Draws a rectangle of one colour as two triangles in the shared rounded material, or as Qt's own
 * rectangle node where that material is not available. Setting another colour or size asks for an
 * update, and updatePaintNode() then refills the node it made before.
 */
#include "design/plainrect.h"

#include "design/roundedmaterial.h"

#include <QQuickWindow>
#include <QSGGeometryNode>
#include <QtQuick/private/qquickitem_p.h>
#include <QtQuick/private/qsgadaptationlayer_p.h>
#include <QtQuick/private/qsgcontext_p.h>

PlainRect::PlainRect(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
}

void PlainRect::setColor(const QColor &color)
{
    if (m_color == color)
        return;
    m_color = color;
    emit colorChanged();
    update();
}

QSGNode *PlainRect::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    if (width() <= 0 || height() <= 0 || m_color.alpha() == 0 || !window()) {
        delete oldNode;
        return nullptr;
    }
    if (!RoundedMaterial::available(window())) {
        // The node a Rectangle without radius or antialiasing makes in this scene graph.
        auto *rectangle = static_cast<QSGInternalRectangleNode *>(oldNode);
        // The cast above relies on the old node coming from this same branch, so available() must
        // not change its answer while a node lives.
        if (!rectangle)
            rectangle = QQuickItemPrivate::get(this)->sceneGraphContext()->createInternalRectangleNode();
        rectangle->setRect(boundingRect());
        rectangle->setColor(m_color);
        rectangle->setAntialiasing(false);
        rectangle->update();
        return rectangle;
    }
    auto *node = static_cast<QSGGeometryNode *>(oldNode);
    const auto w = float(width());
    const auto h = float(height());
    node = RoundedMaterial::node(node);
    // Each vertex is x, y and coverage, here 1 throughout for hard edges. The two triangles share
    // the diagonal from top right to bottom left.
    RoundedMaterial::setTriangles(node, {{0, 0, 1}, {w, 0, 1}, {0, h, 1}, {w, h, 1}}, {0, 1, 2, 2, 1, 3}, m_color);
    return node;
}

void PlainRect::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // The vertices are relative to the item, so a mere move needs no new mesh.
    if (newGeometry.size() != oldGeometry.size())
        update();
}
