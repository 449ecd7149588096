#include "design/cardshadow.h"

#include <QCache>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Gaussian blur of the alpha channel in place (the image is opaque black where it is not
// transparent, so the alpha channel is the whole picture).
void blurAlpha(QImage &image, qreal sigma)
{
    if (sigma <= 0)
        return;
    const int radius = int(std::ceil(sigma * 3));
    std::vector<float> kernel(size_t(2 * radius + 1));
    float sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        const float w = float(std::exp(-(i * i) / (2 * sigma * sigma)));
        kernel[size_t(i + radius)] = w;
        sum += w;
    }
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
    std::vector<float> pass(alpha.size());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            float acc = 0;
            for (int k = -radius; k <= radius; ++k) {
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

} // namespace

CardShadow::CardShadow(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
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

void CardShadow::update()
{
    emit changed();
    QQuickPaintedItem::update();
}

QImage CardShadow::ninePatch(int cornerRadius, qreal blur, qreal dpr)
{
    const int e = int(std::ceil(std::ceil(blur * 1.5) * dpr));
    const int r = int(std::ceil(cornerRadius * dpr));
    const int side = 2 * (e + r) + 1;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(e, e, side - 2 * e, side - 2 * e), r, r);
        p.fillPath(shape, Qt::black);
    }
    blurAlpha(image, blur / 2 * dpr);
    return image;
}

void CardShadow::paint(QPainter *painter)
{
    if (m_color.alpha() == 0 || width() <= 0 || height() <= 0)
        return;

    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const int radius = int(std::ceil(m_cornerRadius));
    static QCache<QString, QImage> cache(32);
    const QString key = QStringLiteral("%1/%2/%3/%4")
                            .arg(radius)
                            .arg(qRound(m_blur * 100))
                            .arg(qRound(dpr * 100))
                            .arg(m_color.rgb());
    QImage *patch = cache.object(key);
    if (!patch) {
        patch = new QImage(ninePatch(radius, m_blur, dpr));
        QPainter tint(patch);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(patch->rect(), QColor(m_color.rgb()));
        tint.end();
        patch->setDevicePixelRatio(1.0);
        cache.insert(key, patch);
    }

    // Slice: corners of (extent + radius), one-pixel middle row and column stretched.
    const qreal m = extent() + radius; // logical
    const int mp = (patch->width() - 1) / 2; // device pixels
    const QRectF target = boundingRect();
    const qreal mx = std::min(m, target.width() / 2);
    const qreal my = std::min(m, target.height() / 2);
    const qreal xs[] = {target.left(), target.left() + mx, target.right() - mx, target.right()};
    const qreal ys[] = {target.top(), target.top() + my, target.bottom() - my, target.bottom()};
    const int sxs[] = {0, mp, mp + 1, patch->width()};
    const int sys[] = {0, mp, mp + 1, patch->height()};

    painter->save();
    painter->setOpacity(m_color.alphaF());
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            const QRectF dst(QPointF(xs[col], ys[row]), QPointF(xs[col + 1], ys[row + 1]));
            if (dst.width() <= 0 || dst.height() <= 0)
                continue;
            const QRect src(QPoint(sxs[col], sys[row]), QPoint(sxs[col + 1] - 1, sys[row + 1] - 1));
            painter->drawImage(dst, *patch, src);
        }
    }
    painter->restore();
}
