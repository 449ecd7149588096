#pragma once

// HubSocket: the live event stream of one claimed hub, over a WebSocket at "/api/v1/ws".
//
// The hub page owns one socket for the hub it shows; a socket serves one hub for its lifetime.
// start() opens the stream with the event streams the selected tab needs (one subscribe message
// per connection; other streams mean a new connection), and stop() ends it. The socket reconnects by itself after 2, 4 and then
// 8 seconds (counted on CLOCK_BOOTTIME, so time asleep counts), and stops for good only when the
// hub closes with code 4001, its refusal of this computer's token.
//
// The token travels on every opening, so the owner may set an identity check: it runs before
// every connection is opened (the first, each reconnect, each restart with other streams) and
// says whether the hub answering at the address now is this socket's hub. Only a confirmed hub
// gets the token; another hub stops the socket for good, and no answer counts as a failed
// attempt (the back-off goes on).
//
// What arrives is collected and published in batches, one flush 0.2 seconds after the first item
// of a batch, with fixed caps: 2,000 MQTT frames, 200 entries for every other list, oldest out
// first. MQTT frames are told apart by id; each new one is appended to the hub's MQTT journal, and
// the journal is restored once per socket, ahead of the live frames, when MQTT is first wanted.
// What "hello", "permitJoin", "hubStatus" and "access" frames carry is published at once.
//
// The connection itself lives on a reader thread shared by every socket: there the WebSocket is
// read and each message decoded into its record, and the decoded messages are handed to the
// socket's thread, which applies them in order. Everything else (the state, the lists, the
// batches, the identity check and the reconnecting) happens on the socket's own thread; the
// journal's file work runs on its own worker.

#include "records/airuns.h"
#include "records/devices.h"
#include "records/people.h"
#include "records/status.h"
#include "records/stream.h"

#include <QList>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

class HubSocketRunner;
class MqttJournal;

class HubSocket : public QObject
{
    Q_OBJECT
    Q_PROPERTY(StateKind state READ stateKind NOTIFY stateChanged)
    Q_PROPERTY(QString stateMessage READ stateMessage NOTIFY stateChanged)
    Q_PROPERTY(qint64 skipped READ skipped NOTIFY skippedChanged)
    Q_PROPERTY(bool paused READ isPaused WRITE setPaused NOTIFY pausedChanged)
    Q_PROPERTY(QStringList offered READ offeredNames NOTIFY offeredChanged)
    Q_PROPERTY(int frameCount READ frameCount NOTIFY framesChanged)

public:
    // The event streams a client can subscribe to, in the order they are listed.
    enum class Stream { Mqtt, Zigbee, Ai };
    Q_ENUM(Stream)
    static QString streamName(Stream stream);
    // Only an exact, case-sensitive name makes a stream.
    static std::optional<Stream> streamFromName(const QString &name);
    static QList<Stream> allStreams() { return {Stream::Mqtt, Stream::Zigbee, Stream::Ai}; }

    enum class StateKind { Idle, Connecting, Live, Retrying, Failed };
    Q_ENUM(StateKind)
    struct State
    {
        StateKind kind = StateKind::Idle;
        QString message; // why the last connection ended (Retrying), or the refusal (Failed)
        friend bool operator==(const State &, const State &) = default;
    };

    // Waits and limits; tests shrink the waits to milliseconds.
    struct Timing
    {
        std::chrono::milliseconds batchDelay{200};
        std::chrono::milliseconds backoffUnit{1000}; // the back-off waits 2, 4, 8, 8 … units
        std::chrono::milliseconds openTimeout{60000};
    };

    // What an identity check found at the address.
    enum class Identity {
        Confirmed,   // the socket's own hub answers: open the connection
        Unconfirmed, // another hub answers, or nobody can vouch for it any more: stop
        Unanswered,  // nothing answered: wait out the back-off and ask again
    };
    // Asked with the base URL the connection would open; must not carry the token.
    using IdentityCheck = std::function<QCoro::Task<Identity>(QUrl base)>;

    static constexpr int frameCap = 2000;
    static constexpr int listCap = 200;
    static constexpr int refusedCloseCode = 4001;
    static constexpr qint64 readChunkBytes = 16 * 1024; // read from the connection per turn

    // A socket for the hub with this id. Its MQTT traffic goes to `journal` (which must outlive
    // the socket); without one nothing is kept or restored.
    explicit HubSocket(QString hubID, MqttJournal *journal = nullptr, QObject *parent = nullptr);
    ~HubSocket() override;

    void setTiming(const Timing &timing) { m_timing = timing; }
    Timing timing() const { return m_timing; }
    // Checked before every opening from now on; none: connections open without asking.
    void setIdentityCheck(IdentityCheck check) { m_identityCheck = std::move(check); }
    bool hasIdentityCheck() const { return bool(m_identityCheck); }

    // Decides when a batch whose delay is over is published: it calls `publish` once, at once or
    // a little later (a view that shows the traffic has it published between two of its frames,
    // where a frame is not kept waiting for it). Nothing arrives out of order meanwhile: what
    // comes is added to the held batch. Without a gate a batch is published when its delay is
    // over. A batch held by a gate that is replaced is published at once.
    using PublishGate = std::function<void(std::function<void()> publish)>;
    void setPublishGate(PublishGate gate);
    bool hasPublishGate() const { return bool(m_publishGate); }

    // The opening request: the base URL with the scheme "wss" for "https" and "ws" otherwise,
    // host and port kept, path "/api/v1/ws", no query; the bearer token on the upgrade.
    static QNetworkRequest webSocketRequest(const QUrl &base, const QString &token);
    // The subscribe message for these streams: compact JSON, streams in their listed order.
    static QByteArray subscribeMessage(const QSet<Stream> &streams);

    QString hubID() const { return m_hubID; }

    // Starts, restarts or keeps the connection. The same streams and base URL keep the running
    // (or ended) connection; anything else opens a new one. The first start that wants MQTT
    // restores the hub's journal.
    void start(const QUrl &baseURL, const QString &token, const QSet<Stream> &streams);
    // Ends the connection (close code 1001) and the reconnecting; keeps the lists.
    void stop();
    // Empties the MQTT traffic and `skipped`, and deletes the hub's journal; stays connected.
    Q_INVOKABLE void clearFrames();

    State state() const { return m_state; }
    StateKind stateKind() const { return m_state.kind; }
    QString stateMessage() const { return m_state.message; }
    std::optional<QList<Stream>> offered() const { return m_offered; }
    QStringList offeredNames() const;
    const QList<HubMqttFrame> &frames() const { return m_frames; }
    int frameCount() const { return int(m_frames.size()); }
    qint64 skipped() const { return m_skipped; }
    const QList<HubZigbeeEvent> &zigbeeEvents() const { return m_zigbeeEvents; }
    const QList<HubAiRunEvent> &aiEvents() const { return m_aiEvents; }
    const QList<HubActivityEntry> &activity() const { return m_activity; }
    std::optional<HubPermitJoin> permitJoin() const { return m_permitJoin; }
    std::optional<HubStatusFrame> status() const { return m_status; }
    std::optional<HubAccess> access() const { return m_access; }
    bool isPaused() const { return m_paused; }
    void setPaused(bool paused);

    // For tests and benchmarks: how many live MQTT frames were taken into `frames` so far (each
    // new frame counts once, also when the cap pushes it out again in the same batch).
    qint64 framesTaken() const { return m_framesTaken; }
    // For tests: the ids of the frames held, and how many connections failed in a row.
    const QSet<QString> &seenIDs() const { return m_seenIDs; }
    int attempt() const { return m_attempt; }
    // For tests: true while the connection's runner exists (connecting, live or waiting out a
    // back-off). It ends after a refusal, and ends shortly after stop() or a restart.
    bool isRunning() const { return !m_runner.isNull(); }
    QSet<Stream> wanted() const { return m_wanted; }

    // Handles one message from the hub, text or bytes (read as UTF-8).
    void handleMessage(const QByteArray &utf8);

    // A message from the hub, decoded (on any thread) but not yet applied.
    struct Incoming;

signals:
    void stateChanged();
    void offeredChanged();
    void framesChanged();
    void skippedChanged();
    void zigbeeEventsChanged();
    void aiEventsChanged();
    void activityChanged();
    void permitJoinChanged();
    void statusChanged();
    void accessChanged();
    void pausedChanged();
    // A back-off wait of this many milliseconds has begun.
    void retryScheduled(qint64 delayMs);

private:
    QCoro::Task<> run(QUrl url, QString token, HubSocketRunner *runner);
    // Publishes `reason` and waits out the next back-off; false when the socket went meanwhile.
    QCoro::Task<bool> backOff(HubSocketRunner *runner, QString reason);
    QCoro::Task<> restoreJournal();
    void stopRunner();
    void setState(StateKind kind, const QString &message = {});
    void scheduleFlush();
    void publishWhenDue();
    void queueFrame(HubMqttFrame &&frame);
    void flush();
    void appendFrames(const QList<HubMqttFrame> &kept, QSet<QString> &&keptIDs);
    void mergeRestored(const QList<HubMqttFrame> &restored);
    void trimFrames();
    void addSkipped(qint64 count);
    void apply(Incoming &message);

    Timing m_timing;
    IdentityCheck m_identityCheck;
    State m_state;
    std::optional<QList<Stream>> m_offered;
    QList<HubMqttFrame> m_frames;
    qint64 m_skipped = 0;
    QList<HubZigbeeEvent> m_zigbeeEvents;
    QList<HubAiRunEvent> m_aiEvents;
    QList<HubActivityEntry> m_activity;
    std::optional<HubPermitJoin> m_permitJoin;
    std::optional<HubStatusFrame> m_status;
    std::optional<HubAccess> m_access;
    bool m_paused = false;

    QPointer<HubSocketRunner> m_runner; // the running runner, while it runs
    bool m_hasRunner = false;          // a runner was started and not yet replaced or disconnected
    QSet<Stream> m_wanted;
    std::optional<QUrl> m_endpoint;
    int m_attempt = 0;
    QString m_hubID;
    MqttJournal *m_journal = nullptr;
    bool m_restored = false;
    quint64 m_clearGeneration = 0;     // bumped by clearFrames, so a restore in flight is dropped
    bool m_restoring = false;          // the journal is being read
    QList<HubMqttFrame> m_unjournaled; // new frames held back from the journal while it is read
    QSet<QString> m_seenIDs;
    QList<HubMqttFrame> m_pendingFrames; // new frames of the coming batch, each id once
    QSet<QString> m_pendingIDs;          // their ids
    bool m_recheckPending = false;       // a restore added ids since they were checked
    QList<HubZigbeeEvent> m_pendingZigbee;
    QList<HubAiRunEvent> m_pendingAi;
    QList<HubActivityEntry> m_pendingActivity;
    bool m_flushScheduled = false;
    PublishGate m_publishGate;
    bool m_publishHeld = false;   // the due batch waits for the gate
    quint64 m_publishTicket = 0;  // tells the gate's calls of batches already published apart
    qint64 m_framesTaken = 0;
};

inline size_t qHash(HubSocket::Stream s, size_t seed = 0)
{
    return qHash(int(s), seed);
}
