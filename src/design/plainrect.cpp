#include "design/plainrect.h"

#include "design/roundedmaterial.h"

#include <QSGGeometryNode>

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
    auto *node = static_cast<QSGGeometryNode *>(oldNode);
    if (width() <= 0 || height() <= 0 || m_color.alpha() == 0) {
        delete node;
        return nullptr;
    }
    const auto w = float(width());
    const auto h = float(height());
    node = RoundedMaterial::node(node);
    RoundedMaterial::setTriangles(node, {{0, 0, 1}, {w, 0, 1}, {0, h, 1}, {w, h, 1}}, {0, 1, 2, 2, 1, 3}, m_color);
    return node;
}

void PlainRect::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        update();
}
