/*
 * Draws a wheel of bars of rising opacity as one scene graph node, by one of two routes. Where the
 * window draws through shaders, the outline of one upright bar is computed once and turned into
 * each bar's place as triangles; elsewhere QPainter paints the bars into an image that becomes a
 * texture. Both routes take sizes and opacities from barShape and barOpacity, so they agree.
 * Setters and resizing only request an update, and the whole drawing is rebuilt in
 * updatePaintNode.
 */
#include "design/spinnerbars.h"

#include <QImage>
#include <QPainter>
#include <QQuickWindow>
#include <QSGGeometryNode>
#include <QSGImageNode>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Points on each rounded end of a bar; the bars are a few pixels wide.
constexpr int kCapSegments = 6;
// Points around one bar's outline: both ends, each from side to side.
constexpr int kRing = 2 * (kCapSegments + 1);

} // namespace

SpinnerBars::SpinnerBars(QQuickItem *parent)
    : QQuickItem(parent)
{
    // Qt Quick calls updatePaintNode only for items with this flag.
    setFlag(ItemHasContents, true);
}

void SpinnerBars::setColor(const QColor &color)
{
    if (m_color == color)
        return;
    m_color = color;
    emit colorChanged();
    update();
}

void SpinnerBars::setStep(int step)
{
    if (m_step == step)
        return;
    // The step is kept as given, not reduced to one turn: both routes turn by (bar + step) × 30°,
    // so step 12 draws the same wheel as step 0.
    m_step = step;
    emit stepChanged();
    update();
}

SpinnerBars::Bar SpinnerBars::barShape(qreal diameter)
{
    // A diameter of 18 gives a width of 2, a length of 5.04 and a radius of 1. Below 13.5 the
    // width stays at 1.5, and below about 5.4 the length is the smaller side, so the radius
    // follows it and the ends never overlap.
    const qreal width = std::max<qreal>(1.5, diameter / 9);
    const qreal length = diameter * 0.28;
    return {width, length, std::min(width, length) / 2};
}

qreal SpinnerBars::barOpacity(int index)
{
    // The division by kBars - 1 makes the last bar fully opaque: bar 0 gets 0.18, bar 5 about 0.55
    // and bar 11 gets 1. The cast keeps it from being an integer division.
    return 0.18 + 0.82 * (qreal(index) / (kBars - 1));
}

SpinnerBars::Mesh SpinnerBars::mesh(qreal diameter, qreal devicePixelRatio, int step)
{
    Mesh mesh;
    if (diameter <= 0)
        return mesh;
    const Bar shape = barShape(diameter);
    const qreal length = shape.length;
    const qreal radius = shape.radius;
    // Half a device pixel each side of the edge: opaque inside, clear outside.
    const qreal fade = 0.5 / std::max<qreal>(devicePixelRatio, 0.01);
    // With radius 1 and a pixel ratio of 1 the band runs from 0.5 to 1.5. The floor at 0 keeps the
    // inner outline from turning inside out when the radius is smaller than half a device pixel.
    const qreal inner = std::max<qreal>(0, radius - fade);
    const qreal outer = radius + fade;
    const qreal centre = diameter / 2;

    // The upright bar at the top: the centres of its ends, and each outline point's outward
    // direction (the straight sides join the ends' last and first points).
    struct Spoke
    {
        qreal cx, cy, dx, dy;
    };
    std::vector<Spoke> ring;
    ring.reserve(kRing);
    for (int end = 0; end < 2; ++end) {
        const qreal cy = end == 0 ? radius : length - radius;
        for (int k = 0; k <= kCapSegments; ++k) {
            // The top end from left to right over the top, the bottom end from right to left.
            const qreal t = std::numbers::pi * (end == 0 ? 1 + qreal(k) / kCapSegments : qreal(k) / kCapSegments);
            // y grows downwards, so angles from π to 2π pass over the top and angles from 0 to π
            // under the bottom. The 14 points thus form one closed loop in a single direction.
            ring.push_back({centre, cy, std::cos(t), std::sin(t)});
        }
    }

    // Each bar takes 29 vertices (a centre and two rings of 14) and 126 indices, so the wheel has
    // 348 vertices and 1512 indices, well within 16-bit indices.
    mesh.vertices.reserve(size_t(kBars * (1 + 2 * kRing)));
    mesh.indices.reserve(size_t(kBars * 9 * kRing));
    for (int bar = 0; bar < kBars; ++bar) {
        // One bar is π/6, or 30°. With y growing downwards a positive angle turns clockwise: bar 0
        // at step 3 points to the right.
        const qreal angle = (bar + step) * std::numbers::pi / 6;
        const qreal c = std::cos(angle);
        const qreal s = std::sin(angle);
        const float opacity = float(barOpacity(bar));
        const auto add = [&](qreal x, qreal y, float alpha) {
            // Turned about the wheel's centre, as a Rotation of the upright bar.
            const qreal rx = x - centre;
            const qreal ry = y - centre;
            mesh.vertices.push_back({float(centre + rx * c - ry * s), float(centre + rx * s + ry * c), alpha});
        };
        // The bar's vertices follow from here in a fixed order: the centre, the inner ring from
        // first + 1, the outer ring from first + 15. The index arithmetic below depends on it.
        const auto first = quint16(mesh.vertices.size());
        add(centre, length / 2, opacity);
        for (const Spoke &p : ring)
            add(p.cx + inner * p.dx, p.cy + inner * p.dy, opacity);
        for (const Spoke &p : ring)
            add(p.cx + outer * p.dx, p.cy + outer * p.dy, 0);
        // Each outline segment gets one triangle of the fan from the centre and two for the fading
        // band. The modulo closes the loop: for k = 13, in1 is first + 1 again.
        for (int k = 0; k < kRing; ++k) {
            const auto in0 = quint16(first + 1 + k);
            const auto in1 = quint16(first + 1 + (k + 1) % kRing);
            const auto out0 = quint16(in0 + kRing);
            const auto out1 = quint16(in1 + kRing);
            mesh.indices.insert(mesh.indices.end(), {first, in0, in1, in0, out0, out1, in0, out1, in1});
        }
    }
    return mesh;
}

QSGNode *SpinnerBars::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    const qreal diameter = std::min(width(), height());
    // With nothing to draw, the item must delete the old node itself; returning null only tells
    // the scene graph that there is none.
    if (diameter <= 0 || m_color.alpha() == 0 || !window()) {
        delete oldNode;
        return nullptr;
    }
    const qreal dpr = window()->effectiveDevicePixelRatio();
    // Each route casts oldNode to the node type it makes itself, so a node must come back to the
    // route that created it.
    if (!RoundedMaterial::available(window()))
        return paintedNode(oldNode, diameter, dpr);
    const Mesh bars = mesh(diameter, dpr, m_step);
    QSGGeometryNode *node = RoundedMaterial::node(static_cast<QSGGeometryNode *>(oldNode));
    RoundedMaterial::setTriangles(node, bars.vertices, bars.indices, m_color);
    return node;
}

QSGNode *SpinnerBars::paintedNode(QSGNode *oldNode, qreal diameter, qreal dpr)
{
    // The image is sized in device pixels and rounded up, so no part of the wheel is cut off: 18
    // at a ratio of 1.25 needs 22.5 and gets 23. With the ratio set on the image, the painter
    // works in item units.
    const int side = int(std::ceil(diameter * dpr));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const auto [width, length, radius] = barShape(diameter);
    for (int bar = 0; bar < kBars; ++bar) {
        QColor color = m_color;
        color.setAlphaF(float(m_color.alphaF() * barOpacity(bar)));
        painter.save();
        // Moves the origin to the wheel's centre, turns, and moves it back, so the upright bar
        // drawn below lands in its place. save and restore keep the turns from adding up.
        painter.translate(diameter / 2, diameter / 2);
        painter.rotate((bar + m_step) * 30.0);
        painter.translate(-diameter / 2, -diameter / 2);
        painter.setBrush(color);
        painter.drawRoundedRect(QRectF((diameter - width) / 2, 0, width, length), radius, radius);
        painter.restore();
    }
    // The painter has to finish with the image before a texture is made from it.
    painter.end();
    auto *node = static_cast<QSGImageNode *>(oldNode);
    if (!node) {
        node = window()->createImageNode();
        node->setOwnsTexture(true);
        node->setFiltering(QSGTexture::Linear);
    }
    node->setTexture(window()->createTextureFromImage(image)); // the node deletes the texture it had
    node->setRect(QRectF(0, 0, diameter, diameter));
    return node;
}

void SpinnerBars::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // The points are in item coordinates, so moving the item alone needs no new drawing.
    if (newGeometry.size() != oldGeometry.size())
        update();
}
