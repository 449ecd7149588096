// Corvel: builds the shared objects and loads the main window.
#include "connection/bonjourbrowser.h"
#include "connection/hubstore.h"
#include "connection/mqttjournal.h"
#include "design/designobjects.h"
#include "design/typeface.h"
#include "shell/appquit.h"
#include "shell/corvelshellmodel.h"
#include "shell/corvelupdater.h"
#include "shell/feedbackmodel.h"
#include "shell/mainwindowloader.h"
#include "shell/shellservices.h"

#include "provisioning/localnetworkaccess.h"

#include "app/firstframereport.h"
#include "app/renderloopcheck.h"
#include "app/startupwarmup.h"

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QQuickWindow>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

Q_IMPORT_QML_PLUGIN(Corvel_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Corvel_HubPagePlugin)
Q_IMPORT_QML_PLUGIN(Corvel_HubTabsPlugin)
Q_IMPORT_QML_PLUGIN(Corvel_HubAiPlugin)
Q_IMPORT_QML_PLUGIN(Corvel_InstallPlugin)
Q_IMPORT_QML_PLUGIN(Corvel_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Corvel_WizardPlugin)

int main(int argc, char *argv[])
{
    // First, while this is the only thread: it may set a variable in the environment.
    startup::RenderLoopCheck renderLoop;
    startup::FontConfigWarmUp fontConfig;
    // The Qt Quick modules the window imports that come with plugins of their own.
    startup::QmlPluginWarmUp qmlPlugins({QStringLiteral("QtQml.WorkerScript"), QStringLiteral("QtQuick.Layouts"),
                                         QStringLiteral("QtQuick.Templates")});
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Corvel"));
    QGuiApplication::setOrganizationName(QStringLiteral("Morvath"));
    QGuiApplication::setOrganizationDomain(QStringLiteral("morvath.com"));
    QGuiApplication::setDesktopFileName(QStringLiteral("com.morvath.vantory-corvel"));
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    // The driver is the larger library: it loads after the plugins.
    qmlPlugins.wait();
    startup::prepareThreadLocals();
    auto graphics = startup::GraphicsWarmUp::start();

    // The typeface is registered before any window is built.
    fontConfig.wait();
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
    ShellServices services({&hubStore, &browser, &localNetwork, &feedback, &updater, &journal},
                           RootController::defaultOptions(&journal));
    CorvelShellModel::setShared(&shell);
    CorvelUpdater::setShared(&updater);
    FeedbackModel::setShared(&feedback);
    ShellServices::setShared(&services);

    QQmlApplicationEngine engine;
    // Qt 6.4 does not look for modules at the resource root by itself.
    engine.addImportPath(QStringLiteral("qrc:/"));
    // "Quit Corvel", Ctrl+Q and the session's quit close the windows as the user would; the
    // journal's queued frames are written before the app ends.
    AppQuit::install(engine, [] { MqttJournal::waitForIdle(); });
    // The engine loads the window's types on its loader thread (this thread answers it from the
    // event loop) while the warm-up thread loads the OpenGL driver, and the window's content is
    // made before the driver is needed. The window picks its render loop when it is made.
    QString error;
    const std::unique_ptr<QQuickWindow> window = MainWindowLoader::load(
        engine, [&] { renderLoop.confirm(graphics ? graphics->driverIdentity() : QByteArray()); }, &error);
    if (!window) {
        qCritical().noquote() << "The main window could not be made:" << error;
        return 1;
    }
    // Qt's answer, when it checked the driver (asking again costs nothing then).
    renderLoop.settle(graphics && !renderLoop.skipping() && QOpenGLContext::supportsThreadedOpenGL());

    // For bench/startup: the first frame's time, CPU time and page faults.
    firstframe::reportTo(window.get());
#ifdef __GLIBC__
    // Loading the window needed much memory for a moment (compiling and building QML,
    // decoding fonts); once the first frame is out, the allocator hands what it keeps free
    // back to the system instead of holding it for the life of the process. What the window
    // makes just after its first frame (the opening page's lower sections, its first load)
    // leaves free memory between what it keeps: once that has settled, it goes back too.
    QObject::connect(window.get(), &QQuickWindow::frameSwapped, &app, [&app] {
        malloc_trim(0);
        QTimer::singleShot(std::chrono::seconds(3), &app, [] { malloc_trim(0); });
    }, static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
#endif
    return app.exec();
}
