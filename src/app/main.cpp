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

#include <QGuiApplication>
#include <QQuickWindow>
#include <QTextStream>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QtQml/qqmlextensionplugin.h>

#include <time.h>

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

    // For bench/startup: the time from the launch it was given to the first swapped frame.
    if (qEnvironmentVariableIsSet("CORVEL_LAUNCH_NS") && !engine.rootObjects().isEmpty()) {
        if (auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first())) {
            const qint64 launched = qEnvironmentVariable("CORVEL_LAUNCH_NS").toLongLong();
            QObject::connect(window, &QQuickWindow::frameSwapped, window, [launched] {
                static bool reported = false;
                if (reported)
                    return;
                reported = true;
                timespec now{};
                clock_gettime(CLOCK_MONOTONIC, &now);
                const qint64 ns = qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
                QTextStream(stdout) << "first-frame-ms " << (ns - launched) / 1e6 << Qt::endl;
            });
        }
    }
    return app.exec();
}
