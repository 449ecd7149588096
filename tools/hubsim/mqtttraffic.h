#pragma once

// The MQTT traffic that the simulated hub's broker carries, as the event stream's "mqtt" frames
// write it.
//
// Message `seq` takes the shape seq % shapeCount(): the hub's channels ("zigbee-device",
// "vantory", "zigbee-bridge", "other"), both directions, and payloads of every kind the traffic
// inspector meets: JSON objects (with more keys than a summary shows, nested values, null,
// non-ASCII text), JSON arrays, plain text, several lines, an empty payload, retained messages,
// and one that the hub cut short ("truncated", with "payloadBytes" the size of the whole message).
//
// A payload size asked for (payloadBytes > 0) is met by padding each payload in its own kind (a
// key of an object, an element of an array, words or lines of text), so a receiver meets frames
// of that size; 0 keeps every payload at its natural size. A cut message keeps that many bytes.
//
// The frame text is put together from pieces prepared once, so that the simulator can offer far
// more frames a second than a hub would.

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

class SimMqttTraffic
{
public:
    explicit SimMqttTraffic(int payloadBytes = 0);

    static int shapeCount();
    static QStringList channels(); // the hub's channel names, in the order the shapes use them

    // The frame object (without the "type" wrapper) of message `seq`, compact JSON.
    QByteArray frameText(qint64 seq, const QByteArray &at) const;
    // The same as an object.
    QJsonObject frame(qint64 seq, const QString &at) const;

private:
    struct Piece
    {
        QByteArray topicHead; // `{"seq":` … `,"topic":"` comes before, the number after
        QByteArray topicTail; // the rest of the topic and every member after it
        bool numbered = false;
    };
    QList<Piece> m_pieces;
};
