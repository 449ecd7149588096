/*
 * Measures contrast from the pixels of a window picture. An item's box is scaled into picture
 * pixels, the commonest colour there is taken as the background, and the pixels that stand out
 * most from it as the ink. The functions that take a picture can share one grab; those that take
 * just an item wait for a frame, grab its window and go the same way. Nothing is kept between
 * calls.
 */
#include "contrast.h"

#include "screenshot.h"

#include <QHash>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>
#include <functional>

namespace contrast {

namespace {

// Undoes the sRGB curve for a channel between 0 and 1: a straight line near black, a power above
// it. A channel of 0.5 gives about 0.214.
double linear(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

// Pixels a stray speck of anti-aliasing could make: a solid part of a shape has more.
constexpr int kSolidPixels = 3;

} // namespace

double luminance(const QColor &colour)
{
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

double ratio(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // With the lighter colour on top, the order of the arguments does not matter. The 0.05 keeps
    // black from dividing by zero: white and black give 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor dominant(const QImage &shot, const QRect &region)
{
    const QRect r = region.intersected(shot.rect());
    QHash<QRgb, int> counts;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x)
            ++counts[shot.pixel(x, y) | 0xff000000u];
    }
    // With no pixels counted this stays 0 and the result is black. Equal counts are decided by the
    // hash's order, so no caller may rely on which colour wins.
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    }
    return QColor::fromRgb(best);
}

double strongest(const QImage &shot, const QRect &region, const QColor &against)
{
    const QRect r = region.intersected(shot.rect());
    std::vector<double> ratios;
    ratios.reserve(size_t(std::max(0, r.width() * r.height())));
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x)
            ratios.push_back(ratio(QColor::fromRgb(shot.pixel(x, y)), against));
    }
    if (ratios.empty())
        return 1;
    // The weakest of the three strongest ratios counts, so one or two stray pixels cannot carry
    // the result: 12, 9, 7 and 2 give 7. A region of two pixels gives the weaker one.
    const size_t kept = std::min(ratios.size(), size_t(kSolidPixels));
    std::partial_sort(ratios.begin(), ratios.begin() + kept, ratios.end(), std::greater<>());
    return ratios[kept - 1];
}

double ofText(const QImage &shot, const QRect &region)
{
    return strongest(shot, region, dominant(shot, region));
}

double ofEdge(const QImage &shot, const QRect &shape)
{
    // Leaving out the outer quarters keeps rounded corners from counting. A shape at (100, 50) of
    // 80 by 30 is read at x 120 to 159, rows 50 and 51, against rows 47 and 48; row 49 is skipped,
    // as anti-aliasing may tint it.
    const QRect edge(shape.left() + shape.width() / 4, shape.top(), std::max(1, shape.width() / 2), 2);
    const QRect above = edge.translated(0, -3);
    return strongest(shot, edge, dominant(shot, above));
}

QRect sceneRect(const QImage &shot, const QQuickWindow *window, const QQuickItem *item, const QRectF &part)
{
    if (!item || !window || window->width() <= 0)
        return {};
    // A picture 1600 pixels wide of a window 800 wide gives 2, so a box at (10, 20) lands at (20,
    // 40). The aligned rectangle below rounds outwards, which keeps partly covered pixels.
    const qreal scale = qreal(shot.width()) / window->width();
    const QRectF scene = item->mapRectToScene(part.isEmpty() ? QRectF(0, 0, item->width(), item->height()) : part);
    const QRectF scaled(scene.topLeft() * scale, scene.size() * scale);
    return scaled.toAlignedRect().intersected(shot.rect());
}

QString describe(double value, const QColor &a, const QColor &b)
{
    return QStringLiteral("%1 (%2 on %3)").arg(value, 0, 'f', 2).arg(a.name(), b.name());
}

namespace {

void collect(QQuickItem *item, QList<QQuickItem *> *out)
{
    out->append(item);
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children)
        collect(child, out);
}

// The part of `item` that is drawn: its box inside its window and every clipping ancestor,
// empty when it or an ancestor is hidden, transparent or disabled.
QRectF drawnPart(const QQuickItem *item, const QRectF &box, const QQuickWindow *window)
{
    // Qt Quick already folds the ancestors into these two flags, so asking the item is enough.
    // Opacity is each item's own and has to be multiplied up the parents.
    if (!item->isVisible() || !item->isEnabled())
        return {};
    QRectF seen = item->mapRectToScene(box).intersected(QRectF(0, 0, window->width(), window->height()));
    qreal opacity = 1;
    for (const QQuickItem *i = item; i; i = i->parentItem()) {
        opacity *= i->opacity();
        if (i != item && i->clip())
            seen = seen.intersected(i->mapRectToScene(QRectF(0, 0, i->width(), i->height())));
    }
    return opacity > 0.01 ? seen : QRectF();
}

} // namespace

QList<Measured> texts(const QImage &shot, const QQuickWindow *window, QQuickItem *under)
{
    QList<QQuickItem *> items;
    QQuickItem *top = window->contentItem()->parentItem() ? window->contentItem()->parentItem() : window->contentItem();
    collect(under ? under : top, &items);
    const qreal scale = qreal(shot.width()) / window->width();
    QList<Measured> found;
    for (QQuickItem *item : std::as_const(items)) {
        // The class is matched by name and its values are read as properties because Qt keeps the
        // header of QQuickText private.
        if (!item->inherits("QQuickText"))
            continue;
        const QString text = item->property("text").toString().simplified();
        if (text.isEmpty())
            continue;
        // The glyphs' box, placed as the text is aligned in the item.
        const qreal w = item->property("contentWidth").toReal();
        const qreal h = item->property("contentHeight").toReal();
        const qreal left = item->property("leftPadding").toReal();
        const qreal right = item->property("rightPadding").toReal();
        const qreal topPad = item->property("topPadding").toReal();
        const qreal bottomPad = item->property("bottomPadding").toReal();
        const int hAlign = item->property("effectiveHorizontalAlignment").toInt();
        const int vAlign = item->property("verticalAlignment").toInt();
        // In an item 200 wide with paddings of 10 and glyphs 100 wide, x is 10 on the left, 90 on
        // the right and 50 when centred.
        qreal x = left;
        if (hAlign & Qt::AlignRight)
            x = item->width() - right - w;
        else if (hAlign & Qt::AlignHCenter)
            x = left + (item->width() - left - right - w) / 2;
        qreal y = topPad;
        if (vAlign & Qt::AlignBottom)
            y = item->height() - bottomPad - h;
        else if (vAlign & Qt::AlignVCenter)
            y = topPad + (item->height() - topPad - bottomPad - h) / 2;
        // A text cut to less than half its height by the window's or a view's edge is not read
        // there.
        const QRectF drawn = drawnPart(item, QRectF(x, y, w, h), window);
        if (drawn.width() < 2 || drawn.height() < std::max<qreal>(2, h / 2))
            continue;
        const QRect region = QRectF(drawn.topLeft() * scale, drawn.size() * scale).toAlignedRect().intersected(shot.rect());
        Measured m;
        m.text = text.left(60);
        m.background = dominant(shot, region);
        m.ratio = strongest(shot, region, m.background);
        // The ink: the pixel furthest from the background.
        double best = 0;
        // This is the single strongest pixel, while the ratio above is the third strongest, so the
        // reported ink may contrast more than the reported number says.
        for (int py = region.top(); py <= region.bottom(); ++py) {
            for (int px = region.left(); px <= region.right(); ++px) {
                const QColor c = QColor::fromRgb(shot.pixel(px, py));
                if (const double r = ratio(c, m.background); r > best) {
                    best = r;
                    m.ink = c;
                }
            }
        }
        const QFont font = item->property("font").value<QFont>();
        // Points become pixels at 96 to the inch: 18 points are 24 pixels, and 14 points are
        // 18.67, just over the bold limit.
        const qreal pixels = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 96 / 72;
        const bool bold = font.weight() >= QFont::Bold;
        // A symbol is a graphic: 3:1, as a control's parts.
        const bool symbol = font.family() == QLatin1String("Material Icons");
        if (symbol)
            m.text = QStringLiteral("a symbol in ") + (item->objectName().isEmpty() ? QStringLiteral("an item") : item->objectName());
        m.needed = symbol || pixels >= 24 || (bold && pixels >= 18.66) ? 3 : 4.5;
        found.append(m);
    }
    // Sorted by the share of the need that is met: 4.05 of 4.5 (0.9) comes before 3.3 of 3 (1.1),
    // though its number is higher.
    std::sort(found.begin(), found.end(), [](const Measured &a, const Measured &b) {
        return a.ratio / a.needed < b.ratio / b.needed;
    });
    return found;
}

namespace {

QImage shotOf(QQuickItem *item)
{
    QQuickWindow *window = item ? item->window() : nullptr;
    if (!window || !waitForNextFrame(window))
        return {};
    return window->grabWindow();
}

} // namespace

double textOf(QQuickItem *item, const QRectF &part)
{
    // A failed grab gives 0, below what two real colours can have, so a test against a minimum
    // fails.
    const QImage shot = shotOf(item);
    return shot.isNull() ? 0 : ofText(shot, sceneRect(shot, item->window(), item, part));
}

QStringList weakTextsOf(QQuickItem *item)
{
    const QImage shot = shotOf(item);
    QStringList weak;
    // A line for the failed grab keeps it from looking like an empty list, which means that no
    // weak text was found.
    if (shot.isNull())
        return {QStringLiteral("the window could not be grabbed")};
    for (const Measured &m : texts(shot, item->window(), item)) {
        if (m.ratio < m.needed)
            weak.append(describe(m.ratio, m.ink, m.background) + QStringLiteral(" \"") + m.text + u'"');
    }
    return weak;
}

double edgeOf(QQuickItem *item)
{
    const QImage shot = shotOf(item);
    return shot.isNull() ? 0 : ofEdge(shot, sceneRect(shot, item->window(), item));
}

} // namespace contrast
