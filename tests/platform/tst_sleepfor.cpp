// sleepFor: a wait on the boot clock that belongs to a context object. It returns when the time
// is up, and ends with OperationCancelled at once when its context goes, on a later turn of the
// event loop than the one that destroyed the context.
#include "platform/cancellation.h"
#include "platform/sleepfor.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

namespace {

enum class End { Running, Returned, Cancelled };

// Sleeps, then records how the sleep ended.
QCoro::Task<> sleepAndRecord(std::chrono::milliseconds duration, QPointer<QObject> context, End &end)
{
    try {
        co_await sleepFor(duration, context);
        end = End::Returned;
    } catch (const OperationCancelled &) {
        end = End::Cancelled;
    }
}

} // namespace

Q_DECLARE_METATYPE(End)

class TestSleepFor : public QObject
{
    Q_OBJECT

private slots:
    void ends_data()
    {
        QTest::addColumn<int>("milliseconds");
        QTest::addColumn<bool>("contextGoes"); // destroyed while the sleep runs
        QTest::addColumn<End>("end");
        QTest::addRow("time is up") << 20 << false << End::Returned;
        QTest::addRow("no wait at all") << 0 << false << End::Returned;
        // An hour: only the context's end can end it within the test.
        QTest::addRow("context goes") << 3'600'000 << true << End::Cancelled;
    }
    void ends()
    {
        QFETCH(int, milliseconds);
        QFETCH(bool, contextGoes);
        QFETCH(End, end);
        auto context = std::make_unique<QObject>();
        End seen = End::Running;
        sleepAndRecord(std::chrono::milliseconds(milliseconds), context.get(), seen);
        QCOMPARE(seen, End::Running);
        if (contextGoes) {
            context.reset();
            // The wake-up is queued: the code that destroyed the context goes on first.
            QCOMPARE(seen, End::Running);
        }
        QTRY_COMPARE_WITH_TIMEOUT(seen, end, 10000);
    }

    void contextAlreadyGone()
    {
        End seen = End::Running;
        sleepAndRecord(1h, nullptr, seen);
        QCOMPARE(seen, End::Cancelled);
    }

    void waitsItsTime()
    {
        QObject context;
        End seen = End::Running;
        QElapsedTimer clock;
        clock.start();
        sleepAndRecord(50ms, &context, seen);
        QTRY_COMPARE_WITH_TIMEOUT(seen, End::Returned, 10000);
        // Never early: the boot clock has counted at least the duration.
        QVERIFY(clock.elapsed() >= 50);
    }
};

QTEST_GUILESS_MAIN(TestSleepFor)
#include "tst_sleepfor.moc"
