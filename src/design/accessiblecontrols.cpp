#include "design/accessiblecontrols.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

#include <QtQuick/private/qaccessiblequickitem_p.h>
#include <QtQuick/private/qaccessiblequickview_p.h>
#include <QtQuick/private/qquickitem_p.h>

namespace {

// Whether `item` is drawn: visible, and neither it nor an item between it and `above` (an
// ancestor) is fully transparent.
bool isDrawn(const QQuickItem *item, const QQuickItem *above)
{
    if (!item->isVisible())
        return false;
    for (const QQuickItem *i = item; i && i != above; i = i->parentItem()) {
        if (qFuzzyIsNull(i->opacity()))
            return false;
    }
    return true;
}

// The accessible items under `item` that are drawn, in order: its accessible children, and
// those of its children that are not accessible themselves. What is hidden stays out of the
// tree, as it stays off the screen.
void drawnAccessibleChildren(QQuickItem *item, const QQuickItem *above, QList<QQuickItem *> *out)
{
    for (QQuickItem *child : item->childItems()) {
        if (!isDrawn(child, above))
            continue;
        if (QQuickItemPrivate::get(child)->isAccessible)
            out->append(child);
        else
            drawnAccessibleChildren(child, above, out);
    }
}

QList<QQuickItem *> drawnAccessibleChildren(QQuickItem *item)
{
    QList<QQuickItem *> children;
    drawnAccessibleChildren(item, item, &children);
    return children;
}

// Roles that only show something: they can be focused only when they really take the focus
// (Qt Quick calls every text focusable).
bool showsOnly(QAccessible::Role role)
{
    return role == QAccessible::StaticText || role == QAccessible::Heading || role == QAccessible::Paragraph
        || role == QAccessible::Graphic || role == QAccessible::Pane || role == QAccessible::Grouping;
}

class CorvelAccessibleItem : public QAccessibleQuickItem
{
public:
    explicit CorvelAccessibleItem(QQuickItem *item) : QAccessibleQuickItem(item)
    {
        QObject::connect(item, &QQuickItem::enabledChanged, item, [item] {
            QAccessible::State changed;
            changed.disabled = true;
            changed.focusable = true;
            QAccessibleStateChangeEvent event(item, changed);
            QAccessible::updateAccessibility(&event);
        });
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleQuickItem::state();
        if (!item()->isEnabled()) {
            s.disabled = true;
            s.focusable = false;
        }
        // Only the item with the keyboard focus is focused (not the scopes around it too).
        const QQuickWindow *window = item()->window();
        s.focused = window && window->activeFocusItem() == item();
        if (showsOnly(role()) && !item()->activeFocusOnTab() && !s.focused)
            s.focusable = false;
        return s;
    }

    // A declared `spokenName` wins over the attached name, which Qt Quick's text input clears
    // while it hides a password.
    QString text(QAccessible::Text type) const override
    {
        if (type == QAccessible::Name || type == QAccessible::Description) {
            const QVariant spoken = item()->property(type == QAccessible::Name ? "spokenName" : "spokenDescription");
            if (spoken.isValid() && !spoken.toString().isEmpty())
                return spoken.toString();
        }
        const QString own = QAccessibleQuickItem::text(type);
        // A pop-up menu reads with its menu's title (Qt Quick names it nothing).
        if (type == QAccessible::Name && own.isEmpty() && item()->inherits("QQuickPopupItem") && item()->parent())
            return item()->parent()->property("title").toString();
        return own;
    }

    QAccessible::Role role() const override
    {
        const QVariant forced = item()->property("accessibleRoleOverride");
        if (forced.isValid() && forced.toInt() > 0)
            return QAccessible::Role(forced.toInt());
        return QAccessibleQuickItem::role();
    }

    // A control's label is read in its name: the texts inside it that only repeat the name are
    // left out, so nothing is read twice (a badge that says more stays). So are the texts inside
    // a text whose name already says them (a journey step read as one sentence).
    int childCount() const override { return int(shownChildren().size()); }
    QAccessibleInterface *child(int index) const override
    {
        const QList<QQuickItem *> children = shownChildren();
        return index >= 0 && index < children.size() ? QAccessible::queryAccessibleInterface(children.at(index)) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *iface) const override
    {
        return iface ? int(shownChildren().indexOf(static_cast<QQuickItem *>(iface->object()))) : -1;
    }

private:
    QList<QQuickItem *> shownChildren() const
    {
        QList<QQuickItem *> children = drawnAccessibleChildren(item());
        static const QList<QAccessible::Role> controls{
            QAccessible::Button,   QAccessible::CheckBox, QAccessible::RadioButton, QAccessible::Link,
            QAccessible::MenuItem, QAccessible::PageTab,  QAccessible::ListItem,    QAccessible::ButtonMenu,
            QAccessible::StaticText};
        if (!controls.contains(role()))
            return children;
        const QString name = text(QAccessible::Name).simplified();
        children.removeIf([&name](QQuickItem *child) {
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(child);
            if (!iface || iface->role() != QAccessible::StaticText)
                return false;
            const QString label = iface->text(QAccessible::Name).simplified();
            return label.isEmpty() || name.contains(label, Qt::CaseInsensitive);
        });
        return children;
    }
};

// A window lists only what it draws, as its items do.
class CorvelAccessibleWindow : public QAccessibleQuickWindow
{
public:
    using QAccessibleQuickWindow::QAccessibleQuickWindow;

    int childCount() const override { return int(roots().size()); }
    QAccessibleInterface *child(int index) const override
    {
        const QList<QQuickItem *> items = roots();
        return index >= 0 && index < items.size() ? QAccessible::queryAccessibleInterface(items.at(index)) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *iface) const override
    {
        return iface ? int(roots().indexOf(static_cast<QQuickItem *>(iface->object()))) : -1;
    }

private:
    QList<QQuickItem *> roots() const
    {
        QQuickItem *content = static_cast<QQuickWindow *>(object())->contentItem();
        return content ? drawnAccessibleChildren(content) : QList<QQuickItem *>();
    }
};

QAccessibleInterface *corvelFactory(const QString &, QObject *object)
{
    if (auto *window = qobject_cast<QQuickWindow *>(object))
        return new CorvelAccessibleWindow(window);
    if (!object || !object->isQuickItemType())
        return nullptr;
    auto *item = static_cast<QQuickItem *>(object);
    if (!QQuickItemPrivate::get(item)->isAccessible)
        return nullptr;
    return new CorvelAccessibleItem(item);
}

// Return and Enter on a focused button: offered to the button first; when it leaves them, they
// press and release it as Space does.
class ReturnActivates : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || m_offering)
            return false;
        if (!receiver->isQuickItemType() || !receiver->inherits("QQuickAbstractButton"))
            return false;
        auto *button = static_cast<QQuickItem *>(receiver);
        if (!button->isEnabled())
            return false;
        if (event->type() == QEvent::KeyRelease) {
            if (m_pressed != button)
                return false;
            m_pressed = nullptr;
            QKeyEvent space(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
            QCoreApplication::sendEvent(button, &space);
            return true;
        }
        // The button's own handling first (Keys.onReturnPressed, a control that takes Return).
        m_offering = true;
        key->setAccepted(true);
        QCoreApplication::sendEvent(button, key);
        m_offering = false;
        if (key->isAccepted())
            return true;
        if (key->isAutoRepeat())
            return true;
        m_pressed = button;
        QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QCoreApplication::sendEvent(button, &space);
        key->setAccepted(true);
        return true;
    }

private:
    bool m_offering = false;
    QPointer<QQuickItem> m_pressed;
};

} // namespace

namespace AccessibleControls {

void install()
{
    static bool factoryInstalled = false;
    if (!factoryInstalled) {
        QAccessible::installFactory(corvelFactory);
        factoryInstalled = true;
    }
    static QPointer<ReturnActivates> filter;
    if (!filter && QCoreApplication::instance()) {
        filter = new ReturnActivates(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(filter);
    }
}

} // namespace AccessibleControls

namespace {
void installAtStartup()
{
    AccessibleControls::install();
}
} // namespace
Q_COREAPP_STARTUP_FUNCTION(installAtStartup)
