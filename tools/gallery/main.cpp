/*
 * Loads one QML window from resources built into the program and runs it under the Basic style.
 * Style and fonts are set before the engine creates the window. The screenshot path hangs a timer
 * on that window, so its result becomes the exit code: 0 when saved, 2 when the image can't be
 * written; 1 means the QML didn't load.
 */
#include "design/typeface.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Corvel_GalleryPlugin)
Q_IMPORT_QML_PLUGIN(Corvel_DesignPlugin)

// Shows the design gallery; with --screenshot, saves one frame to FILE and quits.
int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Corvel Gallery"));
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    registerAppFonts();

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                        QStringLiteral("Save one frame to <file> and quit."),
                                        QStringLiteral("file"));
    parser.addOption(screenshot);
    parser.process(app);

    QQmlApplicationEngine engine;
    // Qt 6.4 does not search the resource root for modules on its own.
    engine.addImportPath(QStringLiteral("qrc:/"));
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreationFailed, &app,
                     [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/Corvel/Gallery/Gallery.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;

    if (parser.isSet(screenshot)) {
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
        const QString file = parser.value(screenshot);
        // The second's wait gives the window time to draw before it is grabbed; with the window as
        // context, the call is dropped if the window goes first.
        QTimer::singleShot(1000, window, [window, file] {
            QCoreApplication::exit(window->grabWindow().save(file) ? 0 : 2);
        });
    }
    return app.exec();
}
