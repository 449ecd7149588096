#pragma once

// The two records that arrive one by one on the hub's event stream: one MQTT message the hub's
// broker carried, and one event of the Zigbee network. HubMqttFrame is also what the MQTT traffic
// journal writes to disk, one JSON line per frame, so its encoder and decoder agree exactly.

#include "records/json.h"

#include <QMetaType>
#include <QString>

#include <optional>

struct HubMqttFrame
{
    Q_GADGET
    Q_PROPERTY(qint64 seq MEMBER seq)
    Q_PROPERTY(QString at MEMBER at)
    Q_PROPERTY(QString topic MEMBER topic)
    Q_PROPERTY(QString channel MEMBER channel)
    Q_PROPERTY(QString direction MEMBER direction)
    Q_PROPERTY(QString payload MEMBER payload)
    Q_PROPERTY(bool truncated MEMBER truncated)
    Q_PROPERTY(bool retained MEMBER retained)
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(bool isOutgoing READ isOutgoing)
    Q_PROPERTY(QString payloadSizeText READ payloadSizeTextOrEmpty)

public:
    static constexpr auto jsonName = "HubMqttFrame";
    qint64 seq = 0;
    QString at;        // the hub's time string, parsed only when shown
    QString topic;
    QString channel;   // the hub's word for the path the message took
    QString direction; // "out" for a message the hub sent; anything else was received
    QString payload;   // only the start of the message when `truncated`
    bool truncated = false;
    std::optional<qint64> payloadBytes; // the whole payload's size, as the hub measured it
    bool retained = false;
    // `at` + "#" + `seq`: built by the decoder, never read from JSON nor written. Two frames with
    // the same time and sequence number are the same frame.
    QString id;
    // The payload case-folded (caseFoldedText), made by the decoder so that a search over
    // thousands of frames needs no folding; shared with `payload` where folding changes nothing.
    // Never read from JSON nor written; frames built in code have none.
    QString foldedPayload;
    bool hasFoldedPayload = false;

    // The identity rule, for frames built in code.
    static QString makeID(const QString &at, qint64 seq);

    bool isOutgoing() const { return direction == QLatin1String("out"); }

    // Explains a payload's size: absent without `payloadBytes`; the total when the payload is
    // whole; "<kept> of <total>" when the hub cut it, the kept size counted in UTF-8 bytes.
    std::optional<QString> payloadSizeText() const;
    QString payloadSizeTextOrEmpty() const { return payloadSizeText().value_or(QString()); }

    static HubMqttFrame decodeJson(json::Reader &r);
    void encodeJson(json::Writer &w) const;
    // Appends the frame's JSON text, byte for byte what json::encode() writes, without building
    // a map first: the MQTT journal writes one such line for every frame of a busy stream.
    void appendJson(QByteArray &out) const;
    // What the hub said; the folded payload follows from it.
    friend bool operator==(const HubMqttFrame &a, const HubMqttFrame &b)
    {
        return a.seq == b.seq && a.at == b.at && a.topic == b.topic && a.channel == b.channel
            && a.direction == b.direction && a.payload == b.payload && a.truncated == b.truncated
            && a.payloadBytes == b.payloadBytes && a.retained == b.retained && a.id == b.id;
    }
};

struct HubZigbeeEvent
{
    Q_GADGET
    Q_PROPERTY(QString at MEMBER at)
    Q_PROPERTY(QString type MEMBER type)
    Q_PROPERTY(QString ieee MEMBER ieee)
    Q_PROPERTY(QString id READ id)

public:
    static constexpr auto jsonName = "HubZigbeeEvent";
    QString at;
    QString type; // "interviewed", "interview-failed" or another word of the hub's
    QString ieee;
    std::optional<QString> name;

    // `at` + "|" + `ieee` + "|" + `type`; computed, not stored, so two events that differ only in
    // their name share an id and are still unequal records.
    QString id() const;

    static HubZigbeeEvent decodeJson(json::Reader &r);
    void encodeJson(json::Writer &w) const;
    friend bool operator==(const HubZigbeeEvent &, const HubZigbeeEvent &) = default;
};

// A byte count as the traffic inspector shows it: powers of 1,024, units bytes, KB and MB only
// (several gigabytes are still told in megabytes), a number, a space and the unit.
QString byteCountText(qint64 bytes);

CORVEL_JSON_HASH(HubMqttFrame)
CORVEL_JSON_HASH(HubZigbeeEvent)

Q_DECLARE_METATYPE(HubMqttFrame)
Q_DECLARE_METATYPE(HubZigbeeEvent)
