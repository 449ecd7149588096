#pragma once

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

class QQuickItem;
class QQuickWindow;

// Keeps the keyboard focus in sight. A scrolling view (a Flickable, a ListView) that says
//
//     FollowsFocus.enabled: true
//
// scrolls whenever the focus of its window moves to an item inside its content: the least move
// that shows the item with `FollowsFocus.margin` to spare (its top first when it is taller than
// the view), on both axes the view can scroll. Views inside views are handled together, innermost
// first: each outer view then brings into sight the part of the item its inner views show. An
// item inside a clipping view that does not follow the focus is brought into sight as far as that
// view shows it.
class FollowsFocus : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_ATTACHED(FollowsFocus)
    QML_UNCREATABLE("FollowsFocus is set on a scrolling view: FollowsFocus.enabled: true")
    Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(qreal margin READ margin WRITE setMargin NOTIFY marginChanged)

public:
    explicit FollowsFocus(QObject *parent = nullptr);

    static FollowsFocus *qmlAttachedProperties(QObject *object);

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    qreal margin() const { return m_margin; }
    void setMargin(qreal margin);

    // Scrolls every following view around `item` of its window so that `item` is in sight (what
    // the window does whenever its focus moves). Public for views that move an item that keeps
    // the focus.
    static void reveal(QQuickItem *item);

signals:
    void enabledChanged();
    void marginChanged();

private:
    void watchWindow();

    QPointer<QQuickItem> m_view;
    bool m_enabled = false;
    qreal m_margin = 12;
};
