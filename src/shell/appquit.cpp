#include "shell/appquit.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QSessionManager>

namespace AppQuit {

void install(QQmlEngine &engine, std::function<void()> flush)
{
    // QQmlEngine::quit has no receiver of its own unless the engine loaded a file itself.
    QObject::connect(&engine, &QQmlEngine::quit, &engine, &request);
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || !flush)
        return;
    QObject::connect(app, &QCoreApplication::aboutToQuit, &engine, flush);
#ifndef QT_NO_SESSIONMANAGER
    if (auto *gui = qobject_cast<QGuiApplication *>(app))
        QObject::connect(gui, &QGuiApplication::commitDataRequest, &engine, [flush](QSessionManager &) { flush(); });
#endif
}

void request()
{
    // QGuiApplication answers a Quit event by closing every window (each emits `closing`, as
    // when the user closes it) and then leaving the event loop; it is what the session
    // manager's quit sends too.
    if (QCoreApplication *app = QCoreApplication::instance())
        QCoreApplication::postEvent(app, new QEvent(QEvent::Quit));
}

} // namespace AppQuit
