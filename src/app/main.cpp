// Corvel: builds the shared objects and loads the main window.
#include "connection/bonjourbrowser.h"
#include "connection/hubstore.h"
#include "connection/mqttjournal.h"
#include "design/designobjects.h"
#include "design/typeface.h"
#include "shell/corvelshellmodel.h"
#include "shell/corvelupdater.h"
#include "shell/feedbackmodel.h"
#include "shell/shellservices.h"

#include "provisioning/localnetworkaccess.h"

#include "app/firstframereport.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QtQml/qqmlextensionplugin.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

Q_IMPORT_QML_PLUGIN(Corvel_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Corvel_InstallPlugin)
Q_IMPORT_QML_PLUGIN(Corvel_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Corvel_WizardPlugin)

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
    // Text made before it reaches the window's font (a menu bar's entries) starts in the
    // typeface, not in the system's default font, which would be loaded only to be dropped.
    QGuiApplication::setFont(Typefaces::font(QFont::Normal, 13));

    // The shared objects, in this order, for the life of the process.
    DesignObjects design;
    MqttJournal journal;
    HubStore hubStore(&journal);
    BonjourBrowser browser;
    LocalNetworkAccess localNetwork;
    CorvelShellModel shell(std::make_unique<QSettings>());
    // Linux builds have no update engine: the system's package manager updates Corvel.
    CorvelUpdater updater(CorvelUpdater::buildInfo());
    FeedbackModel feedback(nullptr);
    ShellServices services({&hubStore, &browser, &localNetwork, &feedback, &updater},
                           RootController::defaultOptions(&journal));
    CorvelShellModel::setShared(&shell);
    CorvelUpdater::setShared(&updater);
    FeedbackModel::setShared(&feedback);
    ShellServices::setShared(&services);

    QQmlApplicationEngine engine;
    // Qt 6.4 does not look for modules at the resource root by itself.
    engine.addImportPath(QStringLiteral("qrc:/"));
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreationFailed, &app,
                     [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/Corvel/Shell/Main.qml")));

    if (auto *window = engine.rootObjects().isEmpty() ? nullptr
                                                      : qobject_cast<QQuickWindow *>(engine.rootObjects().first())) {
        // For bench/startup: the first frame's time, CPU time and page faults.
        firstframe::reportTo(window);
#ifdef __GLIBC__
        // Loading the window needed much memory for a moment (compiling and building QML,
        // decoding fonts); once the first frame is out, the allocator hands what it keeps free
        // back to the system instead of holding it for the life of the process.
        QObject::connect(window, &QQuickWindow::frameSwapped, &app, [] { malloc_trim(0); },
                         static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
#endif
    }
    return app.exec();
}
