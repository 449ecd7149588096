#include "design/palette.h"
#include "design/typeface.h"
#include "contrast.h"
#include "itemnamed.h"
#include "screenshot.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(Corvel_GalleryPlugin)
Q_IMPORT_QML_PLUGIN(Corvel_DesignPlugin)

// Renders the design gallery in the appearance CORVEL_APPEARANCE names, in a real X server with
// OpenGL, saves it for a person to look at, and checks what a glance could miss: the window is
// drawn in that appearance, the card shadow is really there (in light) or absent (in dark), and
// the selected segment of both looks stands out from its surroundings by 3:1, as drawn.
class TestGallery : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        registerAppFonts();
    }

    void rendersInItsAppearance()
    {
        const bool dark = testRunsDark();
        QCOMPARE(Palette::instance()->isDark(), dark);

        QQmlApplicationEngine engine;
        // Qt 6.4 does not search the resource root for modules on its own.
        engine.addImportPath(QStringLiteral("qrc:/"));
        engine.load(QUrl(QStringLiteral("qrc:/Corvel/Gallery/Gallery.qml")));
        QCOMPARE(engine.rootObjects().size(), 1);
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));

        // Rest the mouse on one accent pill so the hover layer shows in the picture. The pill may
        // still be moving into place when the window first shows (layouts settle over a few
        // frames, later under load), and a hover is only worked out when the pointer moves: move
        // the pointer onto the pill's current centre until the pill reports the hover.
        auto *hover = window->findChild<QQuickItem *>(QStringLiteral("hoverSample"));
        QVERIFY(hover);
        bool hovered = false;
        const QDeadlineTimer deadline(20000);
        for (int step = 0; !hovered && !deadline.hasExpired(); ++step) {
            const QPointF centre = hover->mapToScene(QPointF(hover->width() / 2, hover->height() / 2));
            QTest::mouseMove(window, (centre + QPointF(step % 2, 0)).toPoint());
            hovered = QTest::qWaitFor([hover] { return hover->property("hovered").toBool(); }, 200);
        }
        QVERIFY2(hovered, "the pill never reported the pointer resting on it");
        // And give one text field the keyboard focus so its ring shows.
        auto *field = window->findChild<QQuickItem *>(QStringLiteral("focusedField"));
        QVERIFY(field);
        QMetaObject::invokeMethod(field, "requestFocus");
        QTRY_VERIFY(field->property("isFocused").toBool());
        // One frame drawn after both, so the picture shows them.
        auto frames = std::make_shared<int>(0);
        connect(window, &QQuickWindow::frameSwapped, this, [frames] { ++*frames; }, Qt::QueuedConnection);
        window->update();
        QVERIFY(QTest::qWaitFor([frames] { return *frames > 0; }, 5000));

        const QImage shot = grabScreenshot(window, QStringLiteral("gallery"));
        QVERIFY(!shot.isNull());

        const qreal dpr = shot.devicePixelRatio();
        auto pixel = [&](QPointF p) { return shot.pixelColor((p * dpr).toPoint()); };

        // The canvas shows the appearance's own colour.
        const QColor canvas = pixel(QPointF(3, 3));
        QCOMPARE(canvas.name(), Palette::instance()->canvas().name());

        // Below the elevated card, where only its shadow can be, against the bare panel beside it.
        auto *probe = window->findChild<QQuickItem *>(QStringLiteral("shadowProbe"));
        QVERIFY(probe);
        const QPointF under = probe->mapToScene(QPointF(probe->width() / 2, probe->height() + 7));
        const QPointF bare = probe->mapToScene(QPointF(probe->width() / 2, probe->height() + 60));
        const QColor shadowed = pixel(under);
        const QColor panel = pixel(bare);
        QCOMPARE(panel.name(), Palette::instance()->panel().name());
        if (dark) {
            QCOMPARE(shadowed.name(), panel.name());
        } else {
            QVERIFY2(panel.lightness() - shadowed.lightness() >= 4,
                     qPrintable(QStringLiteral("no visible shadow: %1 vs %2").arg(shadowed.name(), panel.name())));
        }

        // The selected segment of a picker (on its track) and of a tab bar (on the panel).
        const std::pair<const char *, const char *> selected[] = {{"trackSample", "segment_idea"},
                                                                  {"tabsSample", "segment_1"}};
        for (const auto &[pills, segmentName] : selected) {
            auto *row = window->findChild<QQuickItem *>(QLatin1String(pills));
            QVERIFY(row);
            QQuickItem *segment = itemNamed(row, QLatin1String(segmentName));
            QVERIFY(segment);
            QVERIFY(segment->property("isSelected").toBool());
            const double edge = contrast::ofEdge(shot, contrast::sceneRect(shot, window, segment));
            QVERIFY2(edge >= 3, qPrintable(QStringLiteral("the selected segment of %1 stands out by %2")
                                               .arg(QLatin1String(pills))
                                               .arg(edge, 0, 'f', 2)));
        }
    }
};

QTEST_MAIN(TestGallery)
#include "tst_gallery.moc"
