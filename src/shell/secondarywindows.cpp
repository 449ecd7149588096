/*
 * Maps ids to live windows and decides between reusing one and building one. The entries are
 * guarded pointers that turn null when their window is deleted, so no removal step is needed: such
 * an entry reads as missing and the next open() overwrites it.
 */
#include "shell/secondarywindows.h"

#include "shell/shelllog.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>

SecondaryWindows *SecondaryWindows::create(QQmlEngine *engine, QJSEngine *)
{
    return new SecondaryWindows(engine);
}

QQuickWindow *SecondaryWindows::open(const QString &id, QQmlComponent *component)
{
    if (QQuickWindow *existing = m_windows.value(id)) {
        existing->show();
        existing->raise();
        existing->requestActivate();
        return existing;
    }
    if (!component)
        return nullptr;
    QObject *made = component->create(component->creationContext());
    auto *window = qobject_cast<QQuickWindow *>(made);
    if (!window) {
        qCWarning(lcShell) << "window" << id << "could not be made:" << component->errorString();
        delete made;
        return nullptr;
    }
    // Keeps the QML engine's garbage collector from deleting a window handed back to script.
    QQmlEngine::setObjectOwnership(window, QQmlEngine::CppOwnership);
    m_windows.insert(id, window);
    // Deletion is deferred because the window is still emitting this signal.
    connect(window, &QWindow::visibleChanged, window, [window](bool visible) {
        if (!visible)
            window->deleteLater();
    });
    window->show();
    window->raise();
    window->requestActivate();
    return window;
}
