#pragma once

#include <QColor>

#include <vector>

class QQuickWindow;
class QSGGeometryNode;

// Nodes of plain triangles in the material Qt Quick draws its antialiased (rounded) Rectangles
// with. A window's first frame builds one shader program per material it draws, and the
// program of the plain-colour material costs as much as any; shapes that the window would
// otherwise draw in it (a hairline, a spinner's bars) are drawn in the rounded Rectangles'
// material instead, which the window needs anyway, and batch with them. Each vertex carries a
// coverage that scales the colour (edges fade where the shape draws them so); the material's own
// edge widening is not used.
namespace RoundedMaterial {

struct Vertex
{
    float x = 0;
    float y = 0;
    float coverage = 1;
};

// Whether the window's scene graph draws through shaders (the software renderer draws no custom
// geometry: items then draw their shapes in the nodes every backend has).
bool available(const QQuickWindow *window);
// `old` (a node this made for the same item before) when given, else a new one (the caller's
// item owns it).
QSGGeometryNode *node(QSGGeometryNode *old);
// Draws the node's triangles opaque (its pixels replace what lies behind them; the renderer draws
// it with the scene's other opaque parts, front to back) or blended (as made). Opaque only for
// a colour and coverage that are opaque everywhere: nothing behind shows through it.
void setOpaque(QSGGeometryNode *node, bool opaque);
// Sets the node's triangles (`indices` three to a triangle) in `color`.
void setTriangles(QSGGeometryNode *node, const std::vector<Vertex> &vertices, const std::vector<unsigned short> &indices,
                  const QColor &color);

} // namespace RoundedMaterial
