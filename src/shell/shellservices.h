#pragma once

// ShellServices: the app's shared objects, made once by the app and handed to every main window
// as the `ShellServices` QML singleton. A window's RootController takes them from here; its
// pages reach the ones they show through the controller.

#include "shell/rootcontroller.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

class ShellServices : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    ShellServices(const RootController::Services &services, RootController::Options options,
                  QObject *parent = nullptr);

    RootController::Services rootServices() const { return m_services; }
    RootController::Options rootOptions() const { return m_options; }

    static void setShared(ShellServices *services);
    static ShellServices *create(QQmlEngine *, QJSEngine *);

private:
    RootController::Services m_services;
    RootController::Options m_options;
};
