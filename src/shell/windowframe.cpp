/*
 * Turns mouse actions on the window's top band into window-manager calls. The desktop's setting is
 * asked for on each double click, mapped to an action, then applied to the window; a null window
 * is ignored.
 */
#include "shell/windowframe.h"

#include "design/desktopsettings.h"

#include <QWindow>

using namespace Qt::StringLiterals;

WindowFrame::DoubleClick WindowFrame::doubleClickAction(const QString &desktopSetting)
{
    if (desktopSetting == "minimize"_L1)
        return DoubleClick::Minimize;
    if (desktopSetting == "none"_L1)
        return DoubleClick::Nothing;
    return DoubleClick::Maximize;
}

void WindowFrame::startMove(QWindow *window)
{
    if (window)
        window->startSystemMove();
}

void WindowFrame::doubleClicked(QWindow *window)
{
    apply(window, doubleClickAction(DesktopSettings::instance()->titleBarDoubleClick()));
}

void WindowFrame::apply(QWindow *window, DoubleClick action)
{
    if (!window)
        return;
    switch (action) {
    case DoubleClick::Minimize:
        window->showMinimized();
        break;
    case DoubleClick::Nothing:
        break;
    case DoubleClick::Maximize:
        // Only a maximised window is restored; one in another state, full screen included, is
        // maximised instead.
        if (window->visibility() == QWindow::Maximized)
            window->showNormal();
        else
            window->showMaximized();
        break;
    }
}
