#include "design/followsfocus.h"

#include "design/layouthelpers.h"

#include <QQuickItem>
#include <QQuickWindow>

namespace {

const QString kWatchName = QStringLiteral("corvelFollowsFocusWatch");

// The one watcher of a window: whenever the window's focus moves, the new focus item is
// revealed by the views that follow it.
void watch(QQuickWindow *window)
{
    if (!window || window->findChild<QObject *>(kWatchName, Qt::FindDirectChildrenOnly))
        return;
    auto *watcher = new QObject(window);
    watcher->setObjectName(kWatchName);
    QObject::connect(window, &QQuickWindow::activeFocusItemChanged, watcher,
                     [window] { FollowsFocus::reveal(window->activeFocusItem()); });
}

FollowsFocus *attachedTo(QObject *object)
{
    return qobject_cast<FollowsFocus *>(qmlAttachedPropertiesObject<FollowsFocus>(object, false));
}

// The following settings of `flickable`: its own, or those of the scroll view it is the content
// of.
FollowsFocus *followingOf(QQuickItem *flickable)
{
    if (FollowsFocus *own = attachedTo(flickable); own && own->isEnabled())
        return own;
    QQuickItem *parent = flickable->parentItem();
    if (parent && parent->property("contentItem").value<QQuickItem *>() == flickable) {
        if (FollowsFocus *view = attachedTo(parent); view && view->isEnabled())
            return view;
    }
    return nullptr;
}

// The scroll position on one axis that shows `start` to `start + size` of the content with
// `margin` to spare; `first` and `last` bound the position.
qreal revealed(qreal position, qreal viewSize, qreal first, qreal last, qreal start, qreal size, qreal margin)
{
    return first
        + LayoutRules::revealedContentY(position - first, viewSize, std::max(last, first) - first + viewSize,
                                        start - first, size, margin);
}

// Scrolls `flickable` so that `rect` (in its content item's coordinates) is in sight.
void scrollTo(QQuickItem *flickable, const QRectF &rect, qreal margin)
{
    struct Axis
    {
        const char *position, *contentSize, *origin, *leadingMargin, *trailingMargin;
        qreal viewSize, start, size;
    };
    const Axis axes[] = {
        {"contentY", "contentHeight", "originY", "topMargin", "bottomMargin", flickable->height(), rect.top(),
         rect.height()},
        {"contentX", "contentWidth", "originX", "leftMargin", "rightMargin", flickable->width(), rect.left(),
         rect.width()},
    };
    for (const Axis &axis : axes) {
        const qreal contentSize = flickable->property(axis.contentSize).toReal();
        const qreal leading = flickable->property(axis.leadingMargin).toReal();
        const qreal trailing = flickable->property(axis.trailingMargin).toReal();
        if (!(contentSize + leading + trailing > axis.viewSize))
            continue;
        const qreal origin = flickable->property(axis.origin).toReal();
        const qreal now = flickable->property(axis.position).toReal();
        const qreal first = origin - leading;
        const qreal last = origin + contentSize + trailing - axis.viewSize;
        const qreal next = revealed(now, axis.viewSize, first, last, axis.start, axis.size, margin);
        if (!qFuzzyCompare(1 + next, 1 + now))
            flickable->setProperty(axis.position, next);
    }
}

} // namespace

FollowsFocus::FollowsFocus(QObject *parent)
    : QObject(parent)
    , m_view(qobject_cast<QQuickItem *>(parent))
{
}

FollowsFocus *FollowsFocus::qmlAttachedProperties(QObject *object)
{
    return new FollowsFocus(object);
}

void FollowsFocus::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    if (m_enabled && m_view) {
        connect(m_view, &QQuickItem::windowChanged, this, &FollowsFocus::watchWindow, Qt::UniqueConnection);
        watchWindow();
    }
    emit enabledChanged();
}

void FollowsFocus::setMargin(qreal margin)
{
    if (qFuzzyCompare(m_margin, margin))
        return;
    m_margin = margin;
    emit marginChanged();
}

void FollowsFocus::watchWindow()
{
    if (m_enabled && m_view)
        watch(m_view->window());
}

void FollowsFocus::reveal(QQuickItem *item)
{
    if (!item || !item->window())
        return;
    // What is to be shown of the item, in its own coordinates: all of it, then the part its
    // inner views show.
    QRectF part(0, 0, item->width(), item->height());
    for (QQuickItem *p = item->parentItem(); p; p = p->parentItem()) {
        FollowsFocus *following = p->inherits("QQuickFlickable") ? followingOf(p) : nullptr;
        if (following) {
            auto *content = p->property("contentItem").value<QQuickItem *>();
            if (content && content->isAncestorOf(item))
                scrollTo(p, item->mapRectToItem(content, part), following->margin());
        } else if (!p->clip()) {
            continue;
        }
        const QRectF shown = p->mapRectFromItem(item, part).intersected(QRectF(0, 0, p->width(), p->height()));
        if (!shown.isEmpty())
            part = item->mapRectFromItem(p, shown);
    }
}
