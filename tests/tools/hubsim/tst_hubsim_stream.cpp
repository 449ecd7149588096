// The frames the simulator's event stream sends over a real WebSocket: the opening frames of a
// subscription, and the frames that changes made over HTTP or by the clock produce.
#include "simhttp.h"

using namespace simhttp;

class TestHubSimStream : public QObject
{
    Q_OBJECT
private slots:
    void subscribingGetsTheOpeningFrames()
    {
        HubSim sim;
        QVERIFY(sim.start());
        auto *events = SimEventStream::of(sim);
        events->setBacklogEnabled(true);
        events->startMqtt(80, 100000, 40);
        QTRY_COMPARE(events->mqttSent(), 80);

        StreamClient guest(sim, kGuest, {u"mqtt"_s, u"zigbee"_s});
        QTRY_COMPARE(guest.frames.size(), 5);
        QCOMPARE(guest.types(), (QStringList{u"hello"_s, u"access"_s, u"hubStatus"_s, u"permitJoin"_s, u"mqttBacklog"_s}));
        const QJsonObject access = guest.frames.at(1);
        QCOMPARE(access.value(u"role"_s).toObject().value(u"key"_s).toString(), u"guest"_s);
        QCOMPARE(access.value(u"permissions"_s).toArray(), QJsonArray{u"device.read"_s});
        QCOMPARE(access.value(u"roles"_s).toArray().size(), 5);
        QCOMPARE(guest.frames.at(2).value(u"zigbee"_s).toObject().value(u"connected"_s), QJsonValue(true));
        QCOMPARE(guest.frames.at(3).value(u"active"_s), QJsonValue(false));
        // The backlog holds the newest generated traffic, on more than one channel and topic.
        const QJsonArray backlog = guest.frames.at(4).value(u"frames"_s).toArray();
        QCOMPARE(backlog.size(), SimEventStream::backlogSize);
        QCOMPARE(backlog.last().toObject().value(u"seq"_s).toInt(), 80);
        QSet<QString> channels;
        QSet<QString> topics;
        for (const QJsonValue &f : backlog) {
            channels.insert(f.toObject().value(u"channel"_s).toString());
            topics.insert(f.toObject().value(u"topic"_s).toString());
        }
        QVERIFY(channels.size() >= 3);
        QVERIFY(topics.size() >= 10);

        // The owner holds every permission of the catalogue; without "mqtt" there is no backlog.
        StreamClient owner(sim, kOwner, {});
        QTRY_COMPARE(owner.frames.size(), 4);
        QCOMPARE(owner.ofType(u"access"_s).first().value(u"permissions"_s).toArray().size(), 11);
    }

    void changesReachEveryConnection()
    {
        HubSim sim;
        QVERIFY(sim.start());
        StreamClient guest(sim, kGuest, {});
        StreamClient member(sim, kMember, {});
        QTRY_COMPARE(guest.frames.size(), 4);
        QTRY_COMPARE(member.frames.size(), 4);

        // A role change: a new access for each, and the activity entry.
        QCOMPARE(call(sim, "PATCH", u"api/v1/members/m-ben"_s, kOwner, QJsonObject{{u"roleId"_s, u"r-member"_s}}).status, 200);
        QTRY_COMPARE(guest.ofType(u"access"_s).size(), 2);
        QTRY_COMPARE(member.ofType(u"access"_s).size(), 2);
        QCOMPARE(guest.ofType(u"access"_s).last().value(u"permissions"_s).toArray().size(), 2);
        QTRY_COMPARE(guest.ofType(u"activity"_s).size(), 1);
        QCOMPARE(guest.ofType(u"activity"_s).first().value(u"entry"_s).toObject().value(u"kind"_s).toString(), u"member.role"_s);

        // A role's permissions changing reaches its holders.
        call(sim, "PATCH", u"api/v1/roles/r-member"_s, kOwner, QJsonObject{{u"permissions"_s, QJsonArray{u"device.read"_s}}});
        QTRY_COMPARE(member.ofType(u"access"_s).size(), 3);
        QCOMPARE(member.ofType(u"access"_s).last().value(u"permissions"_s).toArray(), QJsonArray{u"device.read"_s});

        // A member removed while connected is closed with 4001; the others stay.
        QSignalSpy closed(&guest.socket, &QWebSocket::disconnected);
        QCOMPARE(call(sim, "DELETE", u"api/v1/members/m-ben"_s).status, 204);
        QTRY_COMPARE(closed.size(), 1);
        QCOMPARE(int(guest.socket.closeCode()), 4001);
        QCOMPARE(member.socket.state(), QAbstractSocket::ConnectedState);
        QTRY_COMPARE(member.ofType(u"access"_s).size(), 4);
    }

    void clockDrivenFramesFollowTheirStreams()
    {
        HubSim sim;
        QVERIFY(sim.start());
        StreamClient zigbee(sim, kOwner, {u"zigbee"_s});
        StreamClient ai(sim, kOwner, {u"ai"_s});
        QTRY_COMPARE(zigbee.frames.size(), 4);
        QTRY_COMPARE(ai.frames.size(), 4);

        post(sim, u"api/v1/zigbee/permit-join"_s, {{u"seconds"_s, 30}});
        QTRY_COMPARE(zigbee.ofType(u"permitJoin"_s).size(), 2);
        QCOMPARE(zigbee.ofType(u"permitJoin"_s).last().value(u"remainingSeconds"_s).toInt(), 30);
        sim.clock().advance(30 * 1000);
        QTRY_COMPARE(zigbee.ofType(u"permitJoin"_s).size(), 3);
        QCOMPARE(zigbee.ofType(u"permitJoin"_s).last().value(u"active"_s), QJsonValue(false));
        QTRY_COMPARE(zigbee.ofType(u"zigbeeEvent"_s).size(), 2);
        QStringList types;
        for (const QJsonObject &f : zigbee.ofType(u"zigbeeEvent"_s))
            types.append(f.value(u"event"_s).toObject().value(u"type"_s).toString());
        QCOMPARE(types, (QStringList{u"joined"_s, u"interviewed"_s}));
        QCOMPARE(zigbee.ofType(u"zigbeeEvent"_s).first().value(u"event"_s).toObject().value(u"ieee"_s).toString(), u"0x00158d0009a1b2c3"_s);
        QVERIFY(ai.ofType(u"zigbeeEvent"_s).isEmpty());

        // A remap streams its run to "ai" subscribers, and the finished run enters the log.
        QCOMPARE(post(sim, u"api/v1/devices/d-lamp/remap"_s, {}).status, 200);
        sim.clock().advance(5 * 1000);
        QTRY_COMPARE(ai.ofType(u"aiRun"_s).size(), 3);
        QStringList phases;
        for (const QJsonObject &f : ai.ofType(u"aiRun"_s))
            phases.append(f.value(u"event"_s).toObject().value(u"phase"_s).toString());
        QCOMPARE(phases, (QStringList{u"started"_s, u"step"_s, u"finished"_s}));
        const QString runId = ai.ofType(u"aiRun"_s).first().value(u"event"_s).toObject().value(u"id"_s).toString();
        QCOMPARE(call(sim, "GET", u"api/v1/ai/runs?limit=1"_s).array().first().toObject().value(u"id"_s).toString(), runId);
        QVERIFY(zigbee.ofType(u"aiRun"_s).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestHubSimStream)
#include "tst_hubsim_stream.moc"
