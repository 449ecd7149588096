#include "design/palette.h"
#include "design/typeface.h"
#include "install/installprogress.h"
#include "screenshot.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(Corvel_InstallPlugin)
Q_IMPORT_QML_PLUGIN(Corvel_DesignPlugin)

// Renders the install views fed from an update's transcript in the appearance CORVEL_APPEARANCE
// names, in a real X server with OpenGL, saves the picture for a person to look at, and checks
// what a glance could miss: texts from the Pi stay plain, banner texts can be selected, and the
// banners sit on their tint.
class ScreensInstallViews : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        registerAppFonts();
    }

    void rendersATranscript()
    {
        const bool dark = testRunsDark();
        QCOMPARE(Palette::instance()->isDark(), dark);

        // The download began two minutes ago; the Pi warned about its power supply.
        const QDateTime started = QDateTime::currentDateTimeUtc().addSecs(-125);
        InstallProgress running(InstallStep::hubSteps());
        running.setClock([started] { return started; });
        running.ingest({"$ sudo vantory-hubctl update --branch main", "@@STEP:system@@", "Raspberry Pi 4 Model B, 4 GB",
                        "@@STEP:runtime@@", "Node.js 22.11.0 already installed", "@@STEP:download@@",
                        "@@WARN:Under-voltage was reported while downloading <b>check the power supply</b>.@@"});

        QQmlApplicationEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        engine.setInitialProperties({
            {"running", QVariant::fromValue(&running)},
            {"errorText", "The hub didn't answer on port 8420 after the new build started, so install.sh went back "
                          "to the build it had. Run “sudo vantory-hubctl status” on the Pi to see why."},
            {"warningText", "Corvel can't tell which radio stick this is. <i>Zigbee</i> is set up once one is found."},
        });
        engine.load(QUrl::fromLocalFile(QStringLiteral(INSTALL_SCENE)));
        QCOMPARE(engine.rootObjects().size(), 1);
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));

        // The words come from the model, worked out in C++.
        auto *summary = window->findChild<QQuickItem *>(QStringLiteral("summary"));
        QVERIFY(summary);
        QTRY_COMPARE(summary->findChild<QQuickItem *>(QStringLiteral("title"))->property("text").toString(),
                     QString("Download the hub"));
        QCOMPARE(summary->findChild<QQuickItem *>(QStringLiteral("stepCount"))->property("text").toString(),
                 QString("3 of 7"));
        QCOMPARE(summary->findChild<QQuickItem *>(QStringLiteral("caption"))->property("text").toString(),
                 QString("a prebuilt build for this Pi's processor · 2 min so far"));

        // A warning from the Pi is shown as it came, markup and all, and can be selected.
        auto *warnings = window->findChild<QQuickItem *>(QStringLiteral("warnings"));
        QVERIFY(warnings);
        QTRY_COMPARE(warnings->childItems().size(), 2); // one banner and its repeater
        auto *errorBanner = window->findChild<QQuickItem *>(QStringLiteral("errorBanner"));
        auto *errorText = errorBanner->findChild<QQuickItem *>(QStringLiteral("text"));
        QVERIFY(errorText);
        QCOMPARE(errorText->property("selectByMouse").toBool(), true);
        QCOMPARE(errorText->property("textFormat").toInt(), int(Qt::PlainText));
        QVERIFY(QMetaObject::invokeMethod(errorText, "selectAll"));
        QVERIFY(errorText->property("selectedText").toString().startsWith("The hub didn't answer"));
        QVERIFY(QMetaObject::invokeMethod(errorText, "deselect"));
        QCOMPARE(errorBanner->findChild<QQuickItem *>(QStringLiteral("heading"))->property("text").toString(),
                 QString("Something went wrong"));

        auto frames = std::make_shared<int>(0);
        connect(window, &QQuickWindow::frameSwapped, this, [frames] { ++*frames; }, Qt::QueuedConnection);
        window->update();
        QVERIFY(QTest::qWaitFor([frames] { return *frames > 0; }, 5000));
        const QImage shot = grabScreenshot(window, QStringLiteral("installviews"));
        QVERIFY(!shot.isNull());

        // The error banner's corner area, inside its inset and left of its glyph, is the tint.
        const qreal dpr = shot.devicePixelRatio();
        const QPointF inside = errorBanner->mapToScene(QPointF(6, errorBanner->height() / 2));
        QCOMPARE(shot.pixelColor((inside * dpr).toPoint()).name(), Palette::instance()->warningTint().name());
    }
};

QTEST_MAIN(ScreensInstallViews)
#include "screens_installviews.moc"
