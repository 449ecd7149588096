// Work run between two frames of a window: held until the window's next synchronization (or the
// longest hold, when no frame comes), run in order; at once without a window. And the traffic
// inspector's batches through it: a socket's batch waits for the frame after the list's window
// synchronizes, then arrives whole and in order.

#include "hubtabs/framepacer.h"
#include "frameseqs.h"
#include "hubtabs/hubmqtttabmodel.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>

#include <functional>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Runs the pacer's fallback by hand.
struct ManualDelay
{
    QList<std::function<void()>> pending;
    FramePacer::Delay delay()
    {
        return [this](int ms, std::function<void()> work) {
            QCOMPARE(ms, FramePacer::longestHoldMs);
            pending.append(std::move(work));
        };
    }
    void runFirst() { pending.takeFirst()(); }
};

QByteArray message(qint64 seq)
{
    const QJsonObject frame{
        {u"seq"_s, seq},
        {u"at"_s, u"2026-12-17T10:00:00Z"_s},
        {u"topic"_s, u"home/node-%1"_s.arg(seq)},
        {u"channel"_s, u"zigbee-device"_s},
        {u"direction"_s, u"in"_s},
        {u"payload"_s, u"{\"state\":\"ON\"}"_s},
        {u"truncated"_s, false},
        {u"retained"_s, false},
    };
    return QJsonDocument(QJsonObject{{u"type"_s, u"mqtt"_s}, {u"frame"_s, frame}}).toJson(QJsonDocument::Compact);
}

} // namespace

class TestFramePacer : public QObject
{
    Q_OBJECT

private slots:
    void withoutAWindowWorkRunsAtOnce()
    {
        FramePacer pacer;
        ManualDelay clock;
        pacer.setDelay(clock.delay());
        int ran = 0;
        pacer.post([&] { ++ran; });
        QCOMPARE(ran, 1);
        QCOMPARE(pacer.waitingCount(), 0);
        QVERIFY(clock.pending.isEmpty());
    }

    void workWaitsForTheNextSynchronization()
    {
        QQuickWindow window;
        FramePacer pacer;
        ManualDelay clock;
        pacer.setDelay(clock.delay());
        pacer.setWindow(&window);
        QStringList ran;
        pacer.post([&] { ran << u"a"_s; });
        pacer.post([&] {
            ran << u"b"_s;
            pacer.post([&] { ran << u"posted while running"_s; });
        });
        QCOMPARE(pacer.waitingCount(), 2);
        QVERIFY(ran.isEmpty());
        QCOMPARE(clock.pending.size(), 1); // one fallback for what waits together

        // The window's own signal, from wherever it is emitted, runs what waits on this thread.
        emit window.afterSynchronizing();
        QVERIFY(ran.isEmpty());
        QTRY_COMPARE(ran, (QStringList{u"a"_s, u"b"_s}));
        // Work posted by work waits for the next synchronization.
        QCOMPARE(pacer.waitingCount(), 1);
        pacer.synchronized();
        QCOMPARE(ran.size(), 3);

        // The fallbacks of what already ran do nothing.
        pacer.post([&] { ran << u"c"_s; });
        while (clock.pending.size() > 1)
            clock.runFirst();
        QCOMPARE(ran.size(), 3);
        QCOMPARE(pacer.waitingCount(), 1);
    }

    void noFrameRunsWorkAfterTheLongestHold()
    {
        QQuickWindow window;
        FramePacer pacer;
        ManualDelay clock;
        pacer.setDelay(clock.delay());
        pacer.setWindow(&window);
        QList<int> ran;
        pacer.post([&] { ran << 1; });
        pacer.post([&] { ran << 2; });
        clock.runFirst();
        QCOMPARE(ran, (QList<int>{1, 2}));
        pacer.synchronized();
        QCOMPARE(ran.size(), 2);
    }

    void aWindowThatGoesRunsWhatWaits()
    {
        auto window = std::make_unique<QQuickWindow>();
        FramePacer pacer;
        ManualDelay clock;
        pacer.setDelay(clock.delay());
        pacer.setWindow(window.get());
        int ran = 0;
        pacer.post([&] { ++ran; });
        pacer.setWindow(nullptr);
        QCOMPARE(ran, 1);

        pacer.setWindow(window.get());
        pacer.post([&] { ++ran; });
        window.reset(); // destroyed: what comes later runs at once
        QCOMPARE(pacer.window(), nullptr);
        pacer.post([&] { ++ran; });
        QCOMPARE(ran, 2);
        clock.pending.clear();
    }

    // A batch of the socket waits for the list's window to synchronize, then arrives as one
    // batch, whole and in order; frames that came while it waited are in it. Without a window
    // the batch arrives when its delay is over.
    void inspectorBatchesWaitForTheFrame()
    {
        QQuickWindow window;
        HubSocket socket(u"hub-pacer"_s);
        HubSocket::Timing t;
        t.batchDelay = 1ms;
        socket.setTiming(t);
        HubMqttTabModel model;
        model.setSocket(&socket);
        MqttStreamModel *stream = model.stream();
        ManualDelay clock;
        stream->pacer()->setDelay(clock.delay());
        QSignalSpy windowChanged(stream, &MqttStreamModel::pacingWindowChanged);
        stream->setPacingWindow(&window);
        QCOMPARE(windowChanged.size(), 1);
        QCOMPARE(stream->pacingWindow(), &window);

        QSignalSpy published(&socket, &HubSocket::framesChanged);
        for (qint64 seq = 1; seq <= 5; ++seq)
            socket.handleMessage(message(seq));
        QTRY_COMPARE(stream->pacer()->waitingCount(), 1);
        for (qint64 seq = 6; seq <= 9; ++seq)
            socket.handleMessage(message(seq));
        QCoreApplication::processEvents();
        QCOMPARE(published.size(), 0);
        QVERIFY(stream->rows().isEmpty());
        stream->pacer()->synchronized();
        QCOMPARE(published.size(), 1);
        QCOMPARE(seqs(stream->rows()), (QList<qint64>{1, 2, 3, 4, 5, 6, 7, 8, 9}));

        // The list no longer shown: the next batch is not held.
        stream->setPacingWindow(nullptr);
        socket.handleMessage(message(10));
        QTRY_COMPARE(published.size(), 2);
        QCOMPARE(stream->rows().last().seq, 10);

        // A model that goes while its list holds a batch hands the batch back to the socket.
        auto other = std::make_unique<HubMqttTabModel>();
        other->setSocket(&socket);
        other->stream()->pacer()->setDelay(clock.delay());
        other->stream()->setPacingWindow(&window);
        socket.handleMessage(message(11));
        QTRY_COMPARE(other->stream()->pacer()->waitingCount(), 1);
        other.reset();
        QCOMPARE(published.size(), 3);
        QCOMPARE(socket.frames().last().seq, 11);
        QVERIFY(!socket.hasPublishGate());
        clock.pending.clear();
    }
};

QTEST_MAIN(TestFramePacer)
#include "tst_framepacer.moc"
