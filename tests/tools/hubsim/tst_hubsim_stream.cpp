// The frames the simulator's event stream sends over a real WebSocket: the hello of each kind of
// hub, the opening frames of a subscription, the MQTT traffic (to its subscribers only, on the
// hub's channels, with every kind of payload), and the frames that changes made over HTTP or by
// the clock produce.
#include "mqtttraffic.h"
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

    void helloVariants_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QByteArray>("hello"); // empty: none is sent
        QTest::addColumn<bool>("mqtt");        // MQTT traffic and its backlog reach a subscriber
        QTest::addRow("all") << u"all"_s << QByteArray(R"({"type":"hello","streams":["mqtt","zigbee","ai"]})") << true;
        QTest::addRow("no mqtt") << u"no-mqtt"_s << QByteArray(R"({"type":"hello","streams":["zigbee","ai"]})") << false;
        QTest::addRow("empty") << u"empty"_s << QByteArray(R"({"type":"hello","streams":[]})") << false;
        QTest::addRow("no streams") << u"no-streams"_s << QByteArray(R"({"type":"hello"})") << false;
        QTest::addRow("none") << u"none"_s << QByteArray() << false;
    }
    // Each kind of hub says hello its own way; one that does not offer "mqtt" sends no traffic,
    // even to a connection that asks for it.
    void helloVariants()
    {
        QFETCH(QString, variant);
        QFETCH(QByteArray, hello);
        QFETCH(bool, mqtt);
        HubSim sim;
        auto *events = SimEventStream::of(sim);
        QVERIFY(events->setHelloVariant(variant));
        QCOMPARE(events->offersMqtt(), mqtt);
        events->setBacklogEnabled(true);
        QVERIFY(sim.start());
        events->startMqtt(5, 100000, 0);
        QTRY_COMPARE(events->mqttSent(), 5);

        StreamClient client(sim, kOwner, {u"mqtt"_s});
        const int opening = (hello.isEmpty() ? 0 : 1) + 3 + (mqtt ? 1 : 0);
        QTRY_COMPARE(client.frames.size(), opening);
        if (hello.isEmpty())
            QVERIFY(client.ofType(u"hello"_s).isEmpty());
        else
            QCOMPARE(client.frames.first(), QJsonDocument::fromJson(hello).object());
        QCOMPARE(client.ofType(u"mqttBacklog"_s).size(), mqtt ? 1 : 0);

        events->startMqtt(5, 100000, 0);
        QTRY_COMPARE(events->mqttSent(), 10);
        events->send(QJsonObject{{u"type"_s, u"marker"_s}});
        QTRY_COMPARE(client.ofType(u"marker"_s).size(), 1);
        QCOMPARE(client.ofType(u"mqtt"_s).size(), mqtt ? 5 : 0);
    }

    void unknownHelloIsRefused()
    {
        HubSim sim;
        QVERIFY(!SimEventStream::of(sim)->setHelloVariant(u"weather"_s));
        QVERIFY(SimEventStream::of(sim)->offersMqtt());
    }

    // Generated traffic reaches only the connections subscribed to "mqtt": not those that want
    // other streams, nor one that has not subscribed.
    void mqttGoesOnlyToItsSubscribers()
    {
        HubSim sim;
        QVERIFY(sim.start());
        auto *events = SimEventStream::of(sim);
        StreamClient mqtt(sim, kOwner, {u"mqtt"_s});
        StreamClient others(sim, kGuest, {u"zigbee"_s, u"ai"_s});
        StreamClient quiet(sim, kOwner, {}, /*subscribe=*/false);
        QTRY_COMPARE(mqtt.frames.size(), 4);
        QTRY_COMPARE(others.frames.size(), 4);
        QTRY_COMPARE(quiet.frames.size(), 1); // its hello
        events->startMqtt(30, 100000, 0);
        QTRY_COMPARE(mqtt.ofType(u"mqtt"_s).size(), 30);
        // A frame sent to everybody after the traffic: none of the traffic came before it.
        events->send(QJsonObject{{u"type"_s, u"marker"_s}});
        QTRY_COMPARE(others.ofType(u"marker"_s).size(), 1);
        QTRY_COMPARE(quiet.ofType(u"marker"_s).size(), 1);
        QVERIFY(others.ofType(u"mqtt"_s).isEmpty());
        QVERIFY(quiet.ofType(u"mqtt"_s).isEmpty());

        // The hub's count of messages it dropped goes the same way, without a message.
        events->sendDropped(7);
        QTRY_COMPARE(mqtt.ofType(u"mqtt"_s).size(), 31);
        QCOMPARE(mqtt.ofType(u"mqtt"_s).last(), (QJsonObject{{u"type"_s, u"mqtt"_s}, {u"dropped"_s, 7}}));
        events->send(QJsonObject{{u"type"_s, u"marker"_s}});
        QTRY_COMPARE(others.ofType(u"marker"_s).size(), 2);
        QVERIFY(others.ofType(u"mqtt"_s).isEmpty());
    }

    // One round of generated traffic as a subscriber receives it: exactly the frame's keys, the
    // hub's four channels, both directions, and every kind of payload the inspector meets.
    void trafficCarriesTheHubsChannelsAndPayloads()
    {
        HubSim sim;
        QVERIFY(sim.start());
        StreamClient client(sim, kOwner, {u"mqtt"_s});
        QTRY_COMPARE(client.frames.size(), 4);
        const int round = SimMqttTraffic::shapeCount();
        SimEventStream::of(sim)->startMqtt(round, 100000, 0);
        QTRY_COMPARE(client.ofType(u"mqtt"_s).size(), round);

        const QStringList keys{u"at"_s, u"channel"_s, u"direction"_s, u"payload"_s, u"payloadBytes"_s,
                               u"retained"_s, u"seq"_s, u"topic"_s, u"truncated"_s};
        QSet<QString> channels;
        QSet<QString> kinds;
        for (const QJsonObject &message : client.ofType(u"mqtt"_s)) {
            const QJsonObject frame = message.value(u"frame"_s).toObject();
            QCOMPARE(frame.keys(), keys);
            channels.insert(frame.value(u"channel"_s).toString());
            kinds.insert(u"direction "_s + frame.value(u"direction"_s).toString());
            if (frame.value(u"retained"_s).toBool())
                kinds.insert(u"retained"_s);
            const QByteArray payload = frame.value(u"payload"_s).toString().toUtf8();
            const qint64 whole = frame.value(u"payloadBytes"_s).toInteger();
            QJsonParseError error;
            const QJsonDocument doc = QJsonDocument::fromJson(payload, &error);
            if (frame.value(u"truncated"_s).toBool()) {
                kinds.insert(u"cut"_s);
                QVERIFY2(whole > payload.size(), payload.constData());
                QVERIFY(error.error != QJsonParseError::NoError); // cut in the middle of its JSON
                continue;
            }
            QCOMPARE(whole, payload.size()); // bytes, not characters
            if (payload.size() > frame.value(u"payload"_s).toString().size())
                kinds.insert(u"non-ASCII"_s);
            if (doc.isObject())
                kinds.insert(doc.object().size() > 6 ? u"object of more than six keys"_s : u"object"_s);
            else if (doc.isArray())
                kinds.insert(u"array"_s);
            else if (payload.isEmpty())
                kinds.insert(u"empty"_s);
            else
                kinds.insert(payload.contains('\n') ? u"lines"_s : u"text"_s);
        }
        QCOMPARE(channels, (QSet<QString>{u"zigbee-device"_s, u"vantory"_s, u"zigbee-bridge"_s, u"other"_s}));
        const QStringList named = SimMqttTraffic::channels();
        QCOMPARE(channels, QSet<QString>(named.begin(), named.end()));
        QCOMPARE(kinds, (QSet<QString>{u"direction in"_s, u"direction out"_s, u"retained"_s, u"cut"_s, u"non-ASCII"_s, u"object"_s,
                                       u"object of more than six keys"_s, u"array"_s, u"empty"_s, u"lines"_s, u"text"_s}));
    }

    // A size asked for is met in each payload's own kind; a cut message keeps exactly that much.
    // Traffic that cannot go out as fast as it is offered is skipped once too much waits for a
    // connection, not queued without end; the connection then hears how many it missed, after
    // the messages that did go out, and every message is either delivered or counted.
    void slowConnectionGetsDroppedCount()
    {
        HubSim sim;
        QVERIFY(sim.start());
        auto *events = SimEventStream::of(sim);
        events->setOutgoingBound(256 * 1024);
        StreamClient client(sim, kOwner, {u"mqtt"_s});
        QTRY_VERIFY(!client.ofType(u"permitJoin"_s).isEmpty());
        constexpr int offered = 300; // 1.2 MB of 4 KB messages, all due at the first turn
        events->startMqtt(offered, 1000000, 4096);
        qint64 dropped = 0;
        QTRY_VERIFY([&] {
            dropped = 0;
            for (const QJsonObject &f : client.ofType(u"mqtt"_s))
                dropped += f.value(u"dropped"_s).toInteger();
            return dropped > 0;
        }());
        QCOMPARE(dropped, events->mqttSkipped());
        QList<int> seqs;
        int droppedAt = -1;
        for (const QJsonObject &f : client.ofType(u"mqtt"_s)) {
            if (f.contains(u"dropped"_s))
                droppedAt = int(seqs.size());
            else
                seqs.append(f.value(u"frame"_s).toObject().value(u"seq"_s).toInt());
        }
        QCOMPARE(seqs.size() + dropped, offered);
        QCOMPARE_GT(seqs.size(), 0);
        QCOMPARE(droppedAt, seqs.size());
        QVERIFY(std::is_sorted(seqs.cbegin(), seqs.cend()));
        QCOMPARE(seqs.first(), 1);
        QTRY_COMPARE(events->mqttSent(), offered);

        // Once it has caught up, nothing more is skipped.
        const qsizetype before = client.ofType(u"mqtt"_s).size();
        events->startMqtt(20, 1000, 200);
        QTRY_COMPARE(client.ofType(u"mqtt"_s).size(), before + 20);
        QCOMPARE(events->mqttSkipped(), dropped);
    }

    void payloadsGrowToTheSizeAsked()
    {
        const SimMqttTraffic natural(0);
        const SimMqttTraffic grown(600);
        for (int seq = 0; seq < SimMqttTraffic::shapeCount(); ++seq) {
            const QJsonObject before = natural.frame(seq, u"2026-12-16T08:00:00Z"_s);
            const QJsonObject after = grown.frame(seq, u"2026-12-16T08:00:00Z"_s);
            const QByteArray payload = after.value(u"payload"_s).toString().toUtf8();
            QVERIFY2(payload.size() == 600 || payload.size() == 601, qPrintable(QString::number(payload.size())));
            if (after.value(u"truncated"_s).toBool())
                QCOMPARE(payload.size(), 600);
            const QJsonDocument was = QJsonDocument::fromJson(before.value(u"payload"_s).toString().toUtf8());
            const QJsonDocument is = QJsonDocument::fromJson(payload);
            QCOMPARE(is.isObject(), was.isObject());
            QCOMPARE(is.isArray(), was.isArray());
            for (const QString &key : was.object().keys())
                QCOMPARE(is.object().value(key), was.object().value(key));
            QCOMPARE(after.value(u"topic"_s), before.value(u"topic"_s));
            QCOMPARE(after.value(u"channel"_s), before.value(u"channel"_s));
        }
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
        QTRY_COMPARE(zigbee.ofType(u"zigbeeEvent"_s).size(), 4);
        QStringList types;
        for (const QJsonObject &f : zigbee.ofType(u"zigbeeEvent"_s))
            types.append(f.value(u"event"_s).toObject().value(u"type"_s).toString());
        QCOMPARE(types, (QStringList{u"joined"_s, u"announced"_s, u"interviewing"_s, u"interviewed"_s}));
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

    // Each opening lets the next queued device join, step by step: one is interviewed, one's
    // interview fails, one leaves again (and leaves the device list).
    void devicesJoinStepByStep()
    {
        HubSim sim;
        QVERIFY(sim.start());
        StreamClient zigbee(sim, kOwner, {u"zigbee"_s});
        QTRY_COMPARE(zigbee.frames.size(), 4);
        const auto typesOf = [&](const QString &ieee) {
            QStringList types;
            for (const QJsonObject &f : zigbee.ofType(u"zigbeeEvent"_s))
                if (f.value(u"event"_s).toObject().value(u"ieee"_s).toString() == ieee)
                    types.append(f.value(u"event"_s).toObject().value(u"type"_s).toString());
            return types;
        };
        const auto deviceCount = [&] { return call(sim, "GET", u"api/v1/devices"_s).array().size(); };
        const qsizetype before = deviceCount();
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(post(sim, u"api/v1/zigbee/permit-join"_s, {{u"seconds"_s, 60}}).status, 200);
            for (int second = 0; second < 6; ++second)
                sim.clock().advance(1000);
        }
        const QStringList steps{u"joined"_s, u"announced"_s, u"interviewing"_s};
        QTRY_COMPARE(typesOf(u"0x00158d0009a1b2c3"_s), steps + QStringList{u"interviewed"_s});
        QTRY_COMPARE(typesOf(u"0x00158d0009d4e5f6"_s), steps + QStringList{u"interview-failed"_s});
        QTRY_COMPARE(typesOf(u"0x00158d000a11c0de"_s), steps + QStringList{u"interviewed"_s});
        QCOMPARE(deviceCount(), before + 2);
        sim.clock().advance(3000);
        QTRY_COMPARE(typesOf(u"0x00158d000a11c0de"_s), (steps + QStringList{u"interviewed"_s, u"left"_s}));
        QCOMPARE(deviceCount(), before + 1);
    }

    // A radio change answers at once; the status frame comes once the radios have restarted.
    void radioChangeReportsAfterAQuiet()
    {
        HubSim sim;
        QVERIFY(sim.start());
        StreamClient zigbee(sim, kOwner, {u"zigbee"_s});
        QTRY_COMPARE(zigbee.frames.size(), 4);
        const qsizetype statusFrames = zigbee.ofType(u"hubStatus"_s).size();
        const Reply answer = call(sim, "PUT", u"api/v1/settings/radio"_s, kOwner, QJsonObject{{u"mode"_s, u"matter"_s}});
        QCOMPARE(answer.status, 200);
        QCOMPARE(answer.json().value(u"mode"_s).toString(), u"matter"_s);
        QCOMPARE(call(sim, "GET", u"api/v1/hub"_s).json().value(u"radio"_s).toObject().value(u"mode"_s).toString(),
                 u"matter"_s);
        QTest::qWait(100);
        QCOMPARE(zigbee.ofType(u"hubStatus"_s).size(), statusFrames);
        sim.clock().advance(2000);
        QTRY_COMPARE(zigbee.ofType(u"hubStatus"_s).size(), statusFrames + 1);
        QCOMPARE(zigbee.ofType(u"hubStatus"_s).last().value(u"radio"_s).toObject().value(u"mode"_s).toString(),
                 u"matter"_s);
    }
};

QTEST_GUILESS_MAIN(TestHubSimStream)
#include "tst_hubsim_stream.moc"
