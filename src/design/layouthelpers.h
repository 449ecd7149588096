#pragma once

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QQmlEngine;
class QJSEngine;
class QQuickItem;
class QQuickWindow;

namespace LayoutRules {

// How close (in logical pixels) the end of a list must be to the bottom of its visible area
// for the list to count as "at the bottom" and keep following new content.
inline constexpr qreal nearBottomDistance = 28;

// Whether the end of the content lies less than `within` below the bottom of the visible area.
// `contentY` is the distance scrolled from the top of the content. No answer while the visible
// height is not known yet (0 or less), so a view that has not been laid out never stops following.
std::optional<bool> isNearBottom(qreal contentHeight, qreal contentY, qreal height,
                                 qreal within = nearBottomDistance);

// Takes keyboard focus away from every item of `window`: a text field that was being edited
// loses its focus and its ring. Without a window, the window that has the keyboard (or, when the
// platform names none, the active one) is meant; nothing happens when there is none.
void clearKeyboardFocus(QQuickWindow *window = nullptr);

// The scroll position (`contentY`) of a view `viewHeight` high over content `contentHeight` high
// that shows the part from `top` to `top + height` with `margin` to spare where it can: the same
// position when that part is already in view, else the least move that brings it in (its top
// first when it is taller than the view).
qreal revealedContentY(qreal contentY, qreal viewHeight, qreal contentHeight, qreal top, qreal height,
                       qreal margin);

// Whether `item` is part of a popup (a menu, a tooltip) or of a menu bar: places the keyboard
// visits only while a menu is in use.
bool isInMenuOrPopup(const QQuickItem *item);

} // namespace LayoutRules

// The helpers for QML: `LayoutHelpers.clearKeyboardFocus()` from a clickable background,
// `LayoutHelpers.isNearBottom(...)` from a scrolling view (undefined while there is no answer).
class LayoutHelpers : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(qreal nearBottomDistance READ nearBottomDistance CONSTANT)

public:
    static LayoutHelpers *create(QQmlEngine *, QJSEngine *);

    qreal nearBottomDistance() const { return LayoutRules::nearBottomDistance; }

    Q_INVOKABLE QVariant isNearBottom(qreal contentHeight, qreal contentY, qreal height) const;
    // `within`: any item of the window meant; none: the window that has the keyboard.
    Q_INVOKABLE void clearKeyboardFocus(QQuickItem *within = nullptr) const;
    Q_INVOKABLE qreal revealedContentY(qreal contentY, qreal viewHeight, qreal contentHeight, qreal top, qreal height,
                                       qreal margin) const
    {
        return LayoutRules::revealedContentY(contentY, viewHeight, contentHeight, top, height, margin);
    }
    Q_INVOKABLE bool isInMenuOrPopup(QQuickItem *item) const { return LayoutRules::isInMenuOrPopup(item); }

private:
    explicit LayoutHelpers(QObject *parent = nullptr) : QObject(parent) {}
};
