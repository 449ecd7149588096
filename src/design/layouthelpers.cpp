/*
 * Scroll arithmetic, popup detection and the release of keyboard focus, written as free functions
 * for C++ and wrapped for QML by a thin singleton. The scroll functions work on plain numbers and
 * keep no state; clearing focus acts on a live window.
 */
#include "design/layouthelpers.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace LayoutRules {

qreal revealedContentY(qreal contentY, qreal viewHeight, qreal contentHeight, qreal top, qreal height, qreal margin)
{
    const qreal furthest = std::max<qreal>(0, contentHeight - viewHeight);
    qreal y = contentY;
    // With the view at 0, 100 high, and a part at 150, 20 high, margin 10, the lower edge 180
    // gives position 80.
    if (top + height + margin > contentY + viewHeight)
        y = top + height + margin - viewHeight;
    // Tested last so that the top wins: were that part 120 high, the lower edge would ask for 180,
    // but its top asks for 140.
    if (top - margin < y)
        y = top - margin;
    return std::clamp<qreal>(y, 0, furthest);
}

bool isInMenuOrPopup(const QQuickItem *item)
{
    for (const QQuickItem *i = item; i; i = i->parentItem()) {
        if (i->inherits("QQuickPopupItem") || i->inherits("QQuickMenuBar"))
            return true;
    }
    return false;
}

std::optional<bool> isNearBottom(qreal contentHeight, qreal contentY, qreal height, qreal within)
{
    // Written as a negation so that a NaN height also gives no answer.
    if (!(height > 0))
        return std::nullopt;
    // Content 1000 high, scrolled to 480 in a view of 500, has 20 left, which is near at the
    // default 28; exactly 28 left is not.
    return contentHeight - contentY - height < within;
}

void clearKeyboardFocus(QQuickWindow *window)
{
    if (!window)
        window = qobject_cast<QQuickWindow *>(QGuiApplication::focusWindow());
    if (!window) {
        const auto windows = QGuiApplication::topLevelWindows();
        for (QWindow *candidate : windows) {
            auto *quick = qobject_cast<QQuickWindow *>(candidate);
            if (quick && quick->isActive()) {
                window = quick;
                break;
            }
        }
    }
    if (!window)
        return;
    // Giving the root focus scope the focus would hand it straight back to the item inside that
    // holds it; instead the focus item lets go, and so does each scope that inherits it, until
    // the window's content item holds the focus itself.
    for (int step = 0; step < 32; ++step) {
        QQuickItem *item = window->activeFocusItem();
        if (!item || item == window->contentItem())
            break;
        item->setFocus(false, Qt::OtherFocusReason);
        // The item kept the focus, so further rounds would change nothing.
        if (window->activeFocusItem() == item)
            break;
    }
}

} // namespace LayoutRules

LayoutHelpers *LayoutHelpers::create(QQmlEngine *engine, QJSEngine *)
{
    // The engine becomes the parent, so each engine has its own helper that goes with it.
    return new LayoutHelpers(engine);
}

QVariant LayoutHelpers::isNearBottom(qreal contentHeight, qreal contentY, qreal height) const
{
    const auto answer = LayoutRules::isNearBottom(contentHeight, contentY, height);
    return answer ? QVariant(*answer) : QVariant();
}

void LayoutHelpers::clearKeyboardFocus(QQuickItem *within) const
{
    LayoutRules::clearKeyboardFocus(within ? within->window() : nullptr);
}
