/*
 * Keeps the shared object in a QPointer, so create() hands it to QML while it lives and otherwise
 * falls back to an instance without services, owned by the engine.
 */
#include "shell/shellservices.h"

#include <QPointer>
#include <QQmlEngine>

namespace {
QPointer<ShellServices> sharedServices;
}

ShellServices::ShellServices(const RootController::Services &services, RootController::Options options,
                             QObject *parent)
    : QObject(parent), m_services(services), m_options(std::move(options))
{
}

void ShellServices::setShared(ShellServices *services)
{
    sharedServices = services;
}

ShellServices *ShellServices::create(QQmlEngine *engine, QJSEngine *)
{
    if (!sharedServices)
        return new ShellServices({}, RootController::defaultOptions(nullptr), engine);
    // Without CppOwnership the engine would delete the shared object along with itself.
    QQmlEngine::setObjectOwnership(sharedServices, QQmlEngine::CppOwnership);
    return sharedServices;
}
