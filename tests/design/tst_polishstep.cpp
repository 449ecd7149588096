#include "design/polishstep.h"

#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>

// Work asked for between frames runs once, in the polish step before the next frame's sync;
// an item that is in no window keeps the request until it is placed in one.
class TestPolishStep : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }

    void requestsBetweenFramesRunOnceBeforeTheSync()
    {
        QQuickWindow window;
        window.resize(100, 100);
        PolishStep step(window.contentItem());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        int polishings = 0;
        int syncsAtPolishing = -1;
        int syncs = 0;
        connect(&window, &QQuickWindow::beforeSynchronizing, this, [&] { ++syncs; }, Qt::DirectConnection);
        connect(&step, &PolishStep::polishing, this, [&] {
            ++polishings;
            syncsAtPolishing = syncs;
        });
        const int syncsBefore = syncs;
        step.request();
        step.request();
        QTRY_VERIFY(syncs > syncsBefore);
        QCOMPARE(polishings, 1);
        QCOMPARE(syncsAtPolishing, syncsBefore);

        // Nothing asked: later frames do not polish it again.
        window.update();
        const int syncsAfter = syncs;
        QTRY_VERIFY(syncs > syncsAfter);
        QCOMPARE(polishings, 1);
    }

    void aRequestWaitsForAWindow()
    {
        PolishStep step;
        QSignalSpy polishing(&step, &PolishStep::polishing);
        step.request();
        QCoreApplication::processEvents();
        QCOMPARE(polishing.count(), 0);

        QQuickWindow window;
        window.resize(100, 100);
        step.setParentItem(window.contentItem());
        window.show();
        QTRY_COMPARE(polishing.count(), 1);
    }
};

QTEST_MAIN(TestPolishStep)
#include "tst_polishstep.moc"
