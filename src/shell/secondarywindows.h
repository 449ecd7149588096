#pragma once

// SecondaryWindows: the app's single-instance windows (feedback, settings), by id.
//
// open() makes the window from its component the first time and shows it; while that window
// exists, opening it again raises and activates it instead of making a second one. A window is
// destroyed once it is closed (hidden), so the next opening builds it afresh.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlComponent;
class QQmlEngine;
class QJSEngine;


class SecondaryWindows : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static SecondaryWindows *create(QQmlEngine *, QJSEngine *);

    // The window with this id, made from `component` when there is none; null when the component
    // does not make a window.
    Q_INVOKABLE QQuickWindow *open(const QString &id, QQmlComponent *component);
    Q_INVOKABLE QQuickWindow *window(const QString &id) const { return m_windows.value(id); }

private:
    explicit SecondaryWindows(QObject *parent = nullptr) : QObject(parent) {}

    QHash<QString, QPointer<QQuickWindow>> m_windows;
};
