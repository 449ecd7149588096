/*
 * Draws a card's shadow by blurring a small rounded square once and letting the scene graph
 * stretch it as a nine-patch. The setters store a value and schedule a repaint, which leads to
 * updatePaintNode. That asks tintedNinePatch for a coloured image, which comes from a process-wide
 * cache or is built by ninePatch and blurAlpha. The node remembers the look its texture was made
 * from, so a resize changes only the bounds and padding.
 */
#include "design/cardshadow.h"

#include <QCache>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QSGNinePatchNode>
#include <QSGTexture>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Gaussian blur of the alpha channel in place (the image is opaque black where it is not
// transparent, so the alpha channel is the whole picture).
void blurAlpha(QImage &image, qreal sigma)
{
    // Without a blur the shape stays as it was painted, and the division by sigma below is never
    // reached.
    if (sigma <= 0)
        return;
    // Beyond three deviations the weights are negligible. A sigma of 8 gives radius 24 and 49
    // weights.
    const int radius = int(std::ceil(sigma * 3));
    std::vector<float> kernel(size_t(2 * radius + 1));
    float sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        const float w = float(std::exp(-(i * i) / (2 * sigma * sigma)));
        kernel[size_t(i + radius)] = w;
        sum += w;
    }
    // Weights that sum to 1 keep a fully opaque area at 255 after both passes.
    for (float &w : kernel)
        w /= sum;

    const int width = image.width();
    const int height = image.height();
    std::vector<float> alpha(size_t(width * height));
    for (int y = 0; y < height; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < width; ++x)
            alpha[size_t(y * width + x)] = float(qAlpha(line[x]));
    }
    // A Gaussian separates into a horizontal and a vertical pass, so each pixel costs two rows of
    // weights instead of a square of them. The first pass writes to its own buffer because
    // neighbours still need the unblurred values.
    std::vector<float> pass(alpha.size());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            float acc = 0;
            for (int k = -radius; k <= radius; ++k) {
                // Samples past the border repeat the edge pixel.
                const int xx = std::clamp(x + k, 0, width - 1);
                acc += alpha[size_t(y * width + xx)] * kernel[size_t(k + radius)];
            }
            pass[size_t(y * width + x)] = acc;
        }
    }
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            float acc = 0;
            for (int k = -radius; k <= radius; ++k) {
                const int yy = std::clamp(y + k, 0, height - 1);
                acc += pass[size_t(yy * width + x)] * kernel[size_t(k + radius)];
            }
            line[x] = qRgba(0, 0, 0, std::clamp(int(std::lround(acc)), 0, 255));
        }
    }
}

// The shadow's node: the nine-patch (which owns the texture it is given) and what its texture
// was made from.
class ShadowNode : public QSGNode
{
public:
    explicit ShadowNode(QSGNinePatchNode *patch)
        : patch(patch)
    {
        // As a child, the patch is deleted together with this node.
        appendChildNode(patch);
    }

    QSGNinePatchNode *patch;
    QString key;
    int patchSide = 0; // device pixels
};

} // namespace

CardShadow::CardShadow(QQuickItem *parent)
    : QQuickItem(parent)
{
    // Without this flag the scene graph would never call updatePaintNode.
    setFlag(ItemHasContents);
}

void CardShadow::setColor(const QColor &color)
{
    if (m_color == color)
        return;
    m_color = color;
    update();
}

void CardShadow::setBlur(qreal blur)
{
    if (qFuzzyCompare(m_blur, blur))
        return;
    m_blur = std::max<qreal>(0, blur);
    update();
}

void CardShadow::setCornerRadius(qreal radius)
{
    if (qFuzzyCompare(m_cornerRadius, radius))
        return;
    m_cornerRadius = std::max<qreal>(0, radius);
    update();
}

void CardShadow::setOffsetY(qreal offset)
{
    if (qFuzzyCompare(m_offsetY, offset))
        return;
    m_offsetY = offset;
    update();
}

qreal CardShadow::extent() const
{
    // The blur radius is taken as twice the standard deviation, so three deviations reach 1.5×.
    return std::ceil(m_blur * 1.5);
}

// Hides QQuickItem::update so that each setter also notifies bindings, including those on
// `extent`, which is derived from the blur.
void CardShadow::update()
{
    emit changed();
    QQuickItem::update();
}

QImage CardShadow::ninePatch(int cornerRadius, qreal blur, qreal dpr)
{
    // The margin is the logical extent scaled to device pixels and rounded up again: blur 7 at
    // ratio 1.5 gives 11, then 17.
    const int e = int(std::ceil(std::ceil(blur * 1.5) * dpr));
    const int r = int(std::ceil(cornerRadius * dpr));
    // Two margins and two corners plus one middle pixel to stretch. Blur 16 with radius 16 at
    // ratio 1 gives 2 * (24 + 16) + 1 = 81.
    const int side = 2 * (e + r) + 1;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the blur writes to the same pixels.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(e, e, side - 2 * e, side - 2 * e), r, r);
        p.fillPath(shape, Qt::black);
    }
    blurAlpha(image, blur / 2 * dpr);
    return image;
}

void CardShadow::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // A move alone needs no new node contents, and no property changed, so the base update is
    // called without the signal.
    if (newGeometry.size() != oldGeometry.size())
        QQuickItem::update();
}

QImage CardShadow::tintedNinePatch(int cornerRadius, qreal blur, qreal dpr, const QColor &color)
{
    // Each window's scene graph may run on a thread of its own.
    static QMutex mutex;
    static QCache<QString, QImage> cache(32);
    // Blur and ratio are keyed in hundredths, so values that differ by less than that can share an
    // image.
    const QString key = QStringLiteral("%1/%2/%3/%4")
                            .arg(cornerRadius)
                            .arg(qRound(blur * 100))
                            .arg(qRound(dpr * 100))
                            .arg(color.rgba());
    QMutexLocker locker(&mutex);
    if (const QImage *patch = cache.object(key))
        return *patch;
    auto *patch = new QImage(ninePatch(cornerRadius, blur, dpr));
    {
        QPainter tint(patch);
        // SourceIn replaces the black with the colour and multiplies its alpha by the mask's:
        // half-transparent red stays half-transparent where the mask is opaque and vanishes where
        // it is clear.
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(patch->rect(), color);
    }
    // Copied before the insert, because the cache takes ownership and may delete the object. The
    // copy shares the pixels.
    const QImage result = *patch;
    cache.insert(key, patch);
    return result;
}

QSGNode *CardShadow::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    auto *node = static_cast<ShadowNode *>(oldNode);
    // Returning null tells the scene graph that the item has no node, so the old one must be
    // deleted here first.
    if (m_color.alpha() == 0 || width() <= 0 || height() <= 0 || !window()) {
        delete node;
        return nullptr;
    }
    if (!node)
        node = new ShadowNode(window()->createNinePatchNode());

    const qreal dpr = window()->effectiveDevicePixelRatio();
    const int radius = int(std::ceil(m_cornerRadius));
    const QString key = QStringLiteral("%1/%2/%3/%4").arg(radius).arg(m_blur).arg(dpr).arg(m_color.rgba());
    // A new texture is uploaded only when the look or the pixel ratio changes, for example when
    // the window moves to a denser screen.
    if (node->key != key) {
        const QImage patch = tintedNinePatch(radius, m_blur, dpr, m_color);
        QSGTexture *texture = window()->createTextureFromImage(patch, QQuickWindow::TextureHasAlphaChannel);
        texture->setFiltering(QSGTexture::Linear);
        node->patch->setTexture(texture); // the node deletes the texture it had
        node->key = key;
        node->patchSide = patch.width();
    }

    // Corners of (extent + radius), the one-pixel middle row and column stretched; on a card
    // too small for two whole corners, each corner keeps half of the card.
    const int half = (node->patchSide - 1) / 2; // device pixels
    const QRectF target = boundingRect();
    // With half = 40 at ratio 1, an item 200 wide keeps corners of 40, while one 60 wide gets 30,
    // so opposite corners never overlap.
    const qreal px = std::min<qreal>(half, std::floor(target.width() / 2 * dpr));
    const qreal py = std::min<qreal>(half, std::floor(target.height() / 2 * dpr));
    node->patch->setBounds(target);
    node->patch->setDevicePixelRatio(dpr);
    node->patch->setPadding(px, py, px, py);
    node->patch->update();
    return node;
}
