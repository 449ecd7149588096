/*
 * Draws a filled rectangle with rounded corners as two triangle meshes: inside(), at full
 * coverage, and rim(), which holds the corners and a soft edge one device pixel wide. The
 * smoothing comes from the coverage stored with each vertex, which falls from 1 to 0 across that
 * edge. Both meshes derive their outline from the same arguments, so they meet without gap or
 * overlap. updatePaintNode() keeps them in two child nodes, or uses Qt's own rectangle node where
 * the material is not available.
 */
#include "design/roundedfill.h"

#include <QQuickWindow>
#include <QSGGeometryNode>
#include <QtQuick/private/qquickitem_p.h>
#include <QtQuick/private/qsgadaptationlayer_p.h>
#include <QtQuick/private/qsgcontext_p.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

struct Outline
{
    qreal fade;   // half a device pixel
    qreal radius; // of the corners, at least the fade
};

// Works in item units: at a dpr of 2 the fade is 0.25. The radius stops at half the shorter side,
// where the corners meet. The lower bound is held to `largest` too, since std::clamp needs its
// bounds in order: an item 0.5 wide at dpr 1 has a fade of 0.5 but gets a radius of 0.25.
Outline outlineOf(qreal width, qreal height, qreal radius, qreal dpr)
{
    const qreal fade = 0.5 / std::max<qreal>(dpr, 0.01);
    const qreal largest = std::min(width, height) / 2;
    return {fade, std::clamp(radius, std::min(fade, largest), largest)};
}

void addQuad(RoundedFill::Mesh &mesh, qreal x0, qreal y0, qreal x1, qreal y1)
{
    // An empty or inverted quad adds nothing, as when the corners take up a whole side.
    if (x1 <= x0 || y1 <= y0)
        return;
    // Indices count from the vertices already in the mesh, so several shapes can share it. They
    // are 16 bits wide, which is ample: a rim has at most 284 vertices.
    const auto first = quint16(mesh.vertices.size());
    for (const auto &[x, y] : {std::pair{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}})
        mesh.vertices.push_back({float(x), float(y), 1});
    mesh.indices.insert(mesh.indices.end(), {first, quint16(first + 1), quint16(first + 2), quint16(first + 2),
                                             quint16(first + 1), quint16(first + 3)});
}

// A band from the segment (ax, ay)–(bx, by) at full coverage to the same segment moved by
// (dx, dy), clear.
void addBand(RoundedFill::Mesh &mesh, qreal ax, qreal ay, qreal bx, qreal by, qreal dx, qreal dy)
{
    // No straight edge is left between two corners that touch, as in a circle.
    if (std::hypot(bx - ax, by - ay) <= 0)
        return;
    const auto first = quint16(mesh.vertices.size());
    mesh.vertices.push_back({float(ax), float(ay), 1});
    mesh.vertices.push_back({float(bx), float(by), 1});
    mesh.vertices.push_back({float(ax + dx), float(ay + dy), 0});
    mesh.vertices.push_back({float(bx + dx), float(by + dy), 0});
    mesh.indices.insert(mesh.indices.end(), {first, quint16(first + 1), quint16(first + 2), quint16(first + 2),
                                             quint16(first + 1), quint16(first + 3)});
}

// A corner about (cx, cy), from angle `from` over a quarter turn: a fan at full coverage out to
// `radius - fade`, then a ring fading out to `radius + fade`.
void addCorner(RoundedFill::Mesh &mesh, qreal cx, qreal cy, qreal radius, qreal fade, qreal from, qreal dpr)
{
    // About two device pixels of arc a segment.
    const int segments = std::clamp(int(std::ceil(radius * dpr * std::numbers::pi / 4)), 2, 32);
    // The centre comes first, then an inner and an outer vertex for each ray. A radius of 8 at dpr
    // 2 gives 13 segments, hence 14 rays and 29 vertices. The index loop below relies on this
    // layout.
    const auto centre = quint16(mesh.vertices.size());
    mesh.vertices.push_back({float(cx), float(cy), 1});
    // A radius smaller than the fade would put the inner arc on the far side of the centre.
    const qreal inner = std::max<qreal>(0, radius - fade);
    const qreal outer = radius + fade;
    for (int k = 0; k <= segments; ++k) {
        const qreal angle = from + std::numbers::pi / 2 * k / segments;
        const qreal c = std::cos(angle);
        const qreal s = std::sin(angle);
        mesh.vertices.push_back({float(cx + inner * c), float(cy + inner * s), 1});
        mesh.vertices.push_back({float(cx + outer * c), float(cy + outer * s), 0});
    }
    for (int k = 0; k < segments; ++k) {
        const auto in0 = quint16(centre + 1 + 2 * k);
        const auto out0 = quint16(in0 + 1);
        const auto in1 = quint16(in0 + 2);
        const auto out1 = quint16(in0 + 3);
        // Three triangles a segment: one slice of the fan, then two that make up the piece of the
        // fading ring outside it.
        mesh.indices.insert(mesh.indices.end(), {centre, in0, in1, in0, out0, in1, in1, out0, out1});
    }
}

} // namespace

RoundedFill::RoundedFill(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
}

void RoundedFill::setColor(const QColor &color)
{
    if (m_color == color)
        return;
    m_color = color;
    emit colorChanged();
    update();
}

void RoundedFill::setRadius(qreal radius)
{
    // The comparison is relative, so next to 0 even a tiny radius counts as a change.
    if (qFuzzyCompare(m_radius, radius))
        return;
    m_radius = radius;
    emit radiusChanged();
    update();
}

// For 100 × 40 with radius 8 at dpr 1 the column spans x 8 to 92 and y 0.5 to 39.5, and the left
// strip x 0.5 to 8 and y 8 to 32. The quads touch but must not overlap, or a translucent colour
// would be blended twice there. A circle leaves this mesh empty, and the rim draws all of it.
RoundedFill::Mesh RoundedFill::inside(qreal width, qreal height, qreal radius, qreal dpr)
{
    Mesh mesh;
    if (width <= 0 || height <= 0)
        return mesh;
    const auto [f, r] = outlineOf(width, height, radius, dpr);
    // A column between the corners, edge to edge, and the strips beside it between the corners.
    addQuad(mesh, r, f, width - r, height - f);
    addQuad(mesh, f, r, r, height - r);
    addQuad(mesh, width - r, r, width - f, height - r);
    return mesh;
}

RoundedFill::Mesh RoundedFill::rim(qreal width, qreal height, qreal radius, qreal dpr)
{
    Mesh mesh;
    if (width <= 0 || height <= 0)
        return mesh;
    const auto [f, r] = outlineOf(width, height, radius, dpr);
    const qreal pi = std::numbers::pi;
    // Each band starts one fade inside the item's edge and ends one fade outside it: at dpr 1 the
    // top band runs from y 0.5 to -0.5. The mesh thus reaches half a device pixel beyond the item.
    addBand(mesh, r, f, width - r, f, 0, -2 * f);                          // top
    addBand(mesh, r, height - f, width - r, height - f, 0, 2 * f);         // bottom
    addBand(mesh, f, r, f, height - r, -2 * f, 0);                          // left
    addBand(mesh, width - f, r, width - f, height - r, 2 * f, 0);          // right
    // With y pointing down, angles grow clockwise: pi points left and 1.5 pi up, so the quarter
    // turn from pi is the top left corner.
    addCorner(mesh, r, r, r, f, pi, dpr);                                    // top left
    addCorner(mesh, width - r, r, r, f, 1.5 * pi, dpr);                      // top right
    addCorner(mesh, width - r, height - r, r, f, 0, dpr);                    // bottom right
    addCorner(mesh, r, height - r, r, f, 0.5 * pi, dpr);                     // bottom left
    return mesh;
}

QSGNode *RoundedFill::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    if (width() <= 0 || height() <= 0 || m_color.alpha() == 0 || !window()) {
        delete oldNode;
        return nullptr;
    }
    if (!RoundedMaterial::available(window())) {
        // The node a Rectangle with this radius makes in this scene graph.
        auto *rectangle = static_cast<QSGInternalRectangleNode *>(oldNode);
        // As the cast above assumes, an old node must come from this branch; the other branch
        // builds a different kind of tree.
        if (!rectangle)
            rectangle = QQuickItemPrivate::get(this)->sceneGraphContext()->createInternalRectangleNode();
        rectangle->setRect(boundingRect());
        rectangle->setColor(m_color);
        rectangle->setRadius(m_radius);
        rectangle->setAntialiasing(true);
        rectangle->update();
        return rectangle;
    }
    QSGNode *node = oldNode;
    // The order of the two children matters: below, the first is taken as the inside and the last
    // as the rim.
    if (!node) {
        node = new QSGNode;
        node->appendChildNode(RoundedMaterial::node(nullptr));
        node->appendChildNode(RoundedMaterial::node(nullptr));
    }
    auto *insideNode = static_cast<QSGGeometryNode *>(node->firstChild());
    auto *rimNode = static_cast<QSGGeometryNode *>(node->lastChild());
    const qreal dpr = window()->effectiveDevicePixelRatio();
    const Mesh in = inside(width(), height(), m_radius, dpr);
    const Mesh out = rim(width(), height(), m_radius, dpr);
    // Set on every update, because the node is reused when the colour turns translucent or back.
    // The rim is never marked opaque, since its coverage fades even under an opaque colour.
    RoundedMaterial::setOpaque(insideNode, m_color.alpha() == 255);
    RoundedMaterial::setTriangles(insideNode, in.vertices, in.indices, m_color);
    RoundedMaterial::setTriangles(rimNode, out.vertices, out.indices, m_color);
    return node;
}

void RoundedFill::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // The meshes depend on the size and not on the position, so moving the item rebuilds nothing.
    if (newGeometry.size() != oldGeometry.size())
        update();
}
