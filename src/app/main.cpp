// Corvel: builds the shared objects and loads the main window.
#include "design/typeface.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Corvel_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Corvel_ShellPlugin)

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Corvel"));
    QGuiApplication::setOrganizationName(QStringLiteral("Morvath"));
    QGuiApplication::setOrganizationDomain(QStringLiteral("morvath.com"));
    QGuiApplication::setDesktopFileName(QStringLiteral("com.morvath.vantory-corvel"));
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    // The typeface is registered before any window is built.
    registerAppFonts();

    QQmlApplicationEngine engine;
    // Qt 6.4 does not look for modules at the resource root by itself.
    engine.addImportPath(QStringLiteral("qrc:/"));
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreationFailed, &app,
                     [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/Corvel/Shell/Main.qml")));
    return app.exec();
}
