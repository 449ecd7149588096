#pragma once

// WindowFrame: what the window's own top band does with the mouse, since the shell draws its
// frame itself. A press drags the window through the window manager; a double click does what
// the desktop's title bars do (the portal's "action-double-click-titlebar"): "minimize"
// minimises, "none" does nothing, anything else (or no answer) maximises or restores.

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QWindow;
Q_MOC_INCLUDE(<QWindow>)

class WindowFrame : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    enum class DoubleClick { Minimize, Nothing, Maximize };

    explicit WindowFrame(QObject *parent = nullptr) : QObject(parent) {}

    static DoubleClick doubleClickAction(const QString &desktopSetting);

    // A drag on the band moves the window through the window manager.
    Q_INVOKABLE void startMove(QWindow *window);
    // Applies the desktop's double-click choice to the window.
    Q_INVOKABLE void doubleClicked(QWindow *window);
    static void apply(QWindow *window, DoubleClick action);
};
