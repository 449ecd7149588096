/*
 * Checks that the item with keyboard focus is visibly marked by a focus ring. problem() takes the
 * window's active focus item, finds the smallest shown ring around its middle, then grabs the
 * window with and without that ring and counts the pixels that differ. tabThrough() presses Tab
 * again and again, running problem() at each stop inside the scope, until focus returns to the
 * first stop. Results are texts in which empty means no fault, and FocusRingProbe offers both
 * checks to callers that hold only an item.
 */
#include "focusring.h"

#include <QAccessible>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace Qt::StringLiterals;

namespace focusring {

namespace {

// Depth first, with a parent listed before its children; ringAround() keeps the earlier of two
// rings of equal area, so this order settles ties.
void collectItems(QQuickItem *item, QList<QQuickItem *> *out)
{
    out->append(item);
    for (QQuickItem *child : item->childItems())
        collectItems(child, out);
}

QRectF sceneRect(const QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// The design's rings: FocusRing while shown, and a text field's edge while its field is focused.
bool isShownRing(const QQuickItem *item)
{
    // isVisible() is also false when an ancestor is hidden, so rings on hidden pages drop out
    // here.
    if (!item->isVisible())
        return false;
    if (item->objectName() == u"keyboardFocusRing"_s)
        return true;
    // An item without a "focused" property yields an invalid variant, which reads as false.
    return item->objectName() == u"focusRing"_s && item->property("focused").toBool();
}

// The smallest shown ring around the middle of `focused`.
QQuickItem *ringAround(QQuickWindow *window, const QQuickItem *focused)
{
    QList<QQuickItem *> items;
    // Starts one level above the content item when there is one, so that items placed beside the
    // content item are searched too.
    QQuickItem *top = window->contentItem()->parentItem() ? window->contentItem()->parentItem() : window->contentItem();
    collectItems(top, &items);
    const QPointF middle = sceneRect(focused).center();
    QQuickItem *best = nullptr;
    qreal bestArea = 0;
    for (QQuickItem *item : std::as_const(items)) {
        if (!isShownRing(item))
            continue;
        const QRectF r = sceneRect(item);
        if (!r.contains(middle))
            continue;
        const qreal area = r.width() * r.height();
        // A container's ring can also enclose the middle of a control inside it. With a 300x200
        // ring (60000) and a 100x40 one (4000), the inner one is chosen.
        if (!best || area < bestArea) {
            best = item;
            bestArea = area;
        }
    }
    return best;
}

// How many pixels inside `area` differ between the two pictures.
int changedPixels(const QImage &a, const QImage &b, const QRect &area)
{
    // Clips to both pictures, since pixel() is only valid inside them. A ring wholly outside
    // leaves an empty rectangle and a count of 0.
    const QRect r = area.intersected(a.rect()).intersected(b.rect());
    int changed = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y))
                ++changed;
        }
    }
    return changed;
}

} // namespace

QString describe(const QQuickItem *item)
{
    // Accepts null because tabThrough() describes each stop before it checks whether there is one.
    if (!item)
        return u"nothing"_s;
    QString text = QString::fromLatin1(item->metaObject()->className());
    if (!item->objectName().isEmpty())
        text += u" \""_s + item->objectName() + u'"';
    if (QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(const_cast<QQuickItem *>(item)))
        text += u" named \""_s + iface->text(QAccessible::Name).left(60) + u'"';
    return text;
}

QString problem(QQuickWindow *window)
{
    QQuickItem *focused = window->activeFocusItem();
    // The content item holding the focus itself means that no control has it.
    if (!focused || focused == window->contentItem())
        return u"no control has the keyboard focus"_s;
    QQuickItem *ring = ringAround(window, focused);
    if (!ring)
        return u"%1 has the focus and no focus ring is shown around it"_s.arg(describe(focused));

    // Drawn, the ring changes the pixels around the item; a ring that is transparent, covered or
    // clipped away changes few or none. The pictures are of the window as it shows now.
    const QImage drawn = window->grabWindow();
    const qreal opacity = ring->opacity();
    // Opacity hides the ring without changing its geometry or its visible state, so the second
    // picture should differ only by the ring. It is put back before any return.
    ring->setOpacity(0);
    const QImage without = window->grabWindow();
    ring->setOpacity(opacity);
    if (drawn.isNull() || without.isNull())
        return u"the window could not be grabbed to see the ring of %1"_s.arg(describe(focused));
    // Grabbed pictures are in device pixels and the scene in logical ones. At a ratio of 2, a
    // 100x40 ring at (10, 10) covers 200x80 from (20, 20), and the extra pixel on each side
    // catches smoothed edges.
    const qreal scale = drawn.devicePixelRatio();
    const QRectF r = sceneRect(ring);
    const QRect area = QRectF(r.topLeft() * scale, r.size() * scale).toAlignedRect().adjusted(-1, -1, 1, 1);
    // A 2-pixel line around the ring's edge; at least a third of it must be seen.
    const int line = int(2 * 2 * (area.width() + area.height()));
    const int changed = changedPixels(drawn, without, area);
    // For a 100x40 ring at a ratio of 1 the area is 102x42, so line is 4 * 144 = 576 and at least
    // 192 pixels must change. The floor of 8 applies to tiny rings.
    if (changed < std::max(8, line / 3))
        return u"the focus ring of %1 can hardly be seen (%2 of about %3 pixels drawn)"_s.arg(describe(focused))
            .arg(changed)
            .arg(line);
    return {};
}

QStringList tabThrough(QQuickWindow *window, QQuickItem *scope, int limit, QStringList *stops)
{
    QStringList faults;
    QQuickItem *first = nullptr;
    for (int i = 0; i < limit; ++i) {
        QTest::keyClick(window, Qt::Key_Tab);
        QQuickItem *item = window->activeFocusItem();
        // The round is closed by the first stop reached by Tab, not by whatever had the focus
        // beforehand. Five stops therefore need a limit of at least six, the last press being the
        // one that returns.
        if (first && item == first)
            return faults;
        if (!first)
            first = item;
        if (stops)
            stops->append(describe(item));
        if (!item || item == window->contentItem()) {
            faults.append(u"Tab left no control with the focus"_s);
            continue;
        }
        // A stop outside the scope is reported and its ring is not judged, but tabbing goes on, as
        // the focus may come back in.
        if (item != scope && !scope->isAncestorOf(item)) {
            faults.append(u"Tab left the page for %1"_s.arg(describe(item)));
            continue;
        }
        const QString fault = problem(window);
        if (!fault.isEmpty())
            faults.append(fault);
    }
    // Reached only when the presses run out; the faults found on the way are kept in front of this
    // one.
    faults.append(u"Tab did not come back to its first stop in %1 presses"_s.arg(limit));
    return faults;
}

} // namespace focusring

QString FocusRingProbe::problem(QQuickItem *item) const
{
    return item && item->window() ? focusring::problem(item->window()) : u"the item is in no window"_s;
}

QString FocusRingProbe::tabThrough(QQuickItem *scope) const
{
    if (!scope || !scope->window())
        return u"the page is in no window"_s;
    // Joining an empty list gives an empty string, so a clean round reads as no fault.
    return focusring::tabThrough(scope->window(), scope).join(u'\n');
}
