/*
 * Builds and refills scene graph nodes of indexed triangles in the vertex layout of Qt Quick's
 * smooth colour material. A caller checks that the window draws through RHI, gets a node, fills it
 * with setTriangles, and hands the same node back on later updates instead of building another.
 * The node owns its geometry and its material, so deleting the node frees both.
 */
#include "design/roundedmaterial.h"

#include <QQuickWindow>
#include <QSGGeometryNode>
#include <QSGRendererInterface>
#include <QtQuick/private/qsgdefaultinternalrectanglenode_p.h>

#include <algorithm>
#include <cmath>

namespace RoundedMaterial {

namespace {

// The vertex of Qt Quick's antialiased Rectangles: position, premultiplied colour, and the
// offset by which its shader widens the edge (zero here).
struct SmoothVertex
{
    float x;
    float y;
    unsigned char r, g, b, a;
    float dx;
    float dy;
};

const QSGGeometry::AttributeSet &attributes()
{
    // Both objects are static because QSGGeometry keeps a reference to its attribute set, so the
    // set must outlive the nodes that use it. Order and types must mirror SmoothVertex: 8 bytes of
    // position, 4 of colour and 8 of offset.
    static const QSGGeometry::Attribute data[] = {
        QSGGeometry::Attribute::createWithAttributeType(0, 2, QSGGeometry::FloatType, QSGGeometry::PositionAttribute),
        QSGGeometry::Attribute::createWithAttributeType(1, 4, QSGGeometry::UnsignedByteType,
                                                        QSGGeometry::ColorAttribute),
        QSGGeometry::Attribute::createWithAttributeType(2, 2, QSGGeometry::FloatType, QSGGeometry::TexCoordAttribute),
    };
    static const QSGGeometry::AttributeSet set = {3, sizeof(SmoothVertex), data};
    return set;
}

// The same material and shader program, without blending.
class OpaqueSmoothColorMaterial : public QSGSmoothColorMaterial
{
public:
    OpaqueSmoothColorMaterial() { setFlag(Blending, false); }
};

unsigned char channel(qreal value)
{
    // Rounds to the nearest step and clamps before the narrowing cast, which would otherwise wrap:
    // 0.5 gives 127.5 and so 128, while 1.01 stays at 255.
    return static_cast<unsigned char>(std::clamp<long>(std::lround(value * 255), 0, 255));
}

} // namespace

bool available(const QQuickWindow *window)
{
    return window && window->rendererInterface()
        && QSGRendererInterface::isApiRhiBased(window->rendererInterface()->graphicsApi());
}

QSGGeometryNode *node(QSGGeometryNode *old)
{
    if (old)
        return old;
    auto *node = new QSGGeometryNode;
    // Starts empty; setTriangles sizes it. The 16-bit index type has to match the
    // indexDataAsUShort call there, and limits a node to 65536 vertices.
    auto *geometry = new QSGGeometry(attributes(), 0, 0, QSGGeometry::UnsignedShortType);
    geometry->setDrawingMode(QSGGeometry::DrawTriangles);
    node->setGeometry(geometry);
    node->setFlag(QSGNode::OwnsGeometry);
    node->setMaterial(new QSGSmoothColorMaterial);
    node->setFlag(QSGNode::OwnsMaterial);
    return node;
}

void setOpaque(QSGGeometryNode *node, bool opaque)
{
    // The current state is read from the material's blending flag, so nothing has to be remembered
    // beside the node, and asking for the state it already has keeps the material.
    const bool isOpaque = !(node->material()->flags() & QSGMaterial::Blending);
    if (isOpaque == opaque)
        return;
    // The node owns its material: the one it had goes.
    if (opaque)
        node->setMaterial(new OpaqueSmoothColorMaterial);
    else
        node->setMaterial(new QSGSmoothColorMaterial);
}

void setTriangles(QSGGeometryNode *node, const std::vector<Vertex> &vertices, const std::vector<unsigned short> &indices,
                  const QColor &color)
{
    QSGGeometry *geometry = node->geometry();
    geometry->allocate(int(vertices.size()), int(indices.size()));
    const QColor rgb = color.toRgb();
    auto *out = static_cast<SmoothVertex *>(geometry->vertexData());
    for (size_t i = 0; i < vertices.size(); ++i) {
        const Vertex &v = vertices[i];
        // The material takes premultiplied colours.
        const qreal a = rgb.alphaF() * v.coverage;
        // Colour and alpha are both scaled: opaque red at coverage 0.5 becomes red 128, alpha 128.
        // At coverage 0 all four are 0, which leaves the background as it is.
        out[i] = {v.x, v.y, channel(rgb.redF() * a), channel(rgb.greenF() * a), channel(rgb.blueF() * a), channel(a),
                  0, 0};
    }
    std::copy(indices.begin(), indices.end(), geometry->indexDataAsUShort());
    // The buffers were written in place, which the renderer does not notice until the geometry is
    // marked dirty.
    node->markDirty(QSGNode::DirtyGeometry);
}

} // namespace RoundedMaterial
