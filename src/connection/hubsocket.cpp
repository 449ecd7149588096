#include "connection/hubsocket.h"

#include "connection/mqttjournal.h"
#include "platform/bootclocktimer.h"

#include "records/text.h"

#include <QAbstractSocket>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QMutex>
#include <QSemaphore>
#include <QThread>
#include <QTimer>
#include <QWebSocket>

#include <coroutine>
#include <limits>
#include <memory>
#include <variant>

using namespace Qt::StringLiterals;

namespace {
Q_LOGGING_CATEGORY(lcStream, "corvel.stream")

const QString closedSentence = u"The hub closed the connection."_s;
const QString refusedSentence = u"The hub didn’t accept this computer’s access."_s;
const QString anotherHubSentence = u"Another hub answers at this address."_s;
const QString unansweredSentence = u"The hub didn’t answer."_s;
} // namespace


// What one message of the hub says, decoded into records. Decoding needs nothing of the socket,
// so it runs where the message was read; applying it changes the socket and runs on its thread.
struct HubSocket::Incoming
{
    struct Hello
    {
        std::optional<QList<Stream>> offered;
    };
    struct Backlog
    {
        QList<HubMqttFrame> frames;
    };
    struct Mqtt
    {
        std::optional<HubMqttFrame> frame; // none: the frame did not decode
    };
    struct Dropped
    {
        qint64 count = 0;
    };
    std::variant<Hello, Backlog, Mqtt, Dropped, HubZigbeeEvent, HubAiRunEvent, HubActivityEntry,
                 HubPermitJoin, HubStatusFrame, HubAccess>
        value;

    // Nothing for a message that is not JSON, not an object, of no or an unknown type, or whose
    // record does not decode (an "mqtt" frame that does not decode still counts while paused).
    static std::optional<Incoming> decode(const QByteArray &utf8);
};

namespace {

// The thread every socket's connection is read on. It is made on first use and ends with the
// application.
class StreamReader
{
public:
    static QThread *thread()
    {
        static StreamReader *reader = new StreamReader;
        return reader->m_thread;
    }

private:
    StreamReader()
    {
        // Compiles the shared time reader once here, before two threads can race to do it.
        (void)parseHubTimestamp(u"2000-01-01T00:00:00Z"_s);
        m_thread = new QThread;
        m_thread->setObjectName(u"com.morvath.vantory-corvel.stream-reader"_s);
        m_thread->start();
        qAddPostRoutine(&StreamReader::shutdown);
    }
    static void shutdown()
    {
        QThread *t = thread();
        t->quit();
        t->wait();
    }
    QThread *m_thread = nullptr;
};

// Decoded messages on their way from the reader thread to the socket's thread, oldest first. The
// reader posts one wake-up for however many messages gather before the socket takes them.
struct Inbox
{
    QMutex mutex;
    QList<HubSocket::Incoming> messages;
    bool posted = false;
};

} // namespace

// One connection of a socket, living on the reader thread: it owns the WebSocket, decodes what
// arrives and reports the connection's progress with queued signals. The socket's side (the
// runner) makes it, moves it there, and alone ends it with finish(), so the runner's pointer to it
// stays valid until then.
class HubSocketLink : public QObject
{
    Q_OBJECT
public:
    explicit HubSocketLink(std::shared_ptr<Inbox> inbox) : m_inbox(std::move(inbox)) { }

    // On the reader thread from here on.
    void open(const QNetworkRequest &request, std::chrono::milliseconds openTimeout);
    void send(const QString &text)
    {
        if (m_ws)
            m_ws->sendTextMessage(text);
    }
    // A connection that is open says goodbye (1001); one still being made is dropped; one
    // already closing finishes its goodbye.
    void close()
    {
        if (!m_ws)
            return;
        switch (m_ws->state()) {
        case QAbstractSocket::ConnectedState:
            m_ws->close(QWebSocketProtocol::CloseCodeGoingAway);
            break;
        case QAbstractSocket::HostLookupState:
        case QAbstractSocket::ConnectingState:
            m_ws->abort();
            break;
        default:
            break;
        }
    }
    // Closes the connection and deletes the link with it; nothing is reported any more.
    void finish()
    {
        if (m_ws)
            QObject::disconnect(m_ws, nullptr, this, nullptr);
        close();
        deleteLater();
    }

signals:
    void connected();
    void disconnected(int closeCode);
    void failed(const QString &error, bool unconnected);
    void timedOut();
    void arrived(); // messages wait in the inbox

private:
    void receive(const QByteArray &utf8)
    {
        auto message = HubSocket::Incoming::decode(utf8);
        if (!message)
            return;
        bool wake = false;
        {
            QMutexLocker lock(&m_inbox->mutex);
            m_inbox->messages.append(std::move(*message));
            wake = !std::exchange(m_inbox->posted, true);
        }
        if (wake)
            emit arrived();
    }

    std::shared_ptr<Inbox> m_inbox;
    QWebSocket *m_ws = nullptr;
    bool m_opened = false;
    bool m_ended = false;
};

// One runner's wake-ups and its current connection. The runner's coroutine owns it and sleeps
// on `woke`, then looks at the flags to see what happened; a stale wake-up costs one more look.
// It is not a child of the socket, so a runner that is woken after the socket is gone can still
// see that and end.
class HubSocketRunner : public QObject
{
    Q_OBJECT
public:
    bool cancelled = false;
    bool opened = false;
    bool ended = false;
    bool waitOver = false;
    int closeCode = 0;
    QString failure;
    HubSocketLink *link = nullptr; // the current attempt's connection, until it is finished

    ~HubSocketRunner() override { finishLink(); }

    // Asks the current connection to close (code 1001); it is still reported as it ends.
    void closeLink()
    {
        if (HubSocketLink *l = link)
            QMetaObject::invokeMethod(l, [l] { l->close(); }, Qt::QueuedConnection);
    }
    // Closes the current connection and lets it go without reporting anything more.
    void finishLink()
    {
        if (HubSocketLink *l = std::exchange(link, nullptr)) {
            QObject::disconnect(l, nullptr, nullptr, nullptr);
            QMetaObject::invokeMethod(l, [l] { l->finish(); }, Qt::QueuedConnection);
        }
    }

    // Resumes the runner from the event loop, once however many wake-ups came in between.
    void wake()
    {
        if (m_wakeQueued)
            return;
        m_wakeQueued = true;
        QMetaObject::invokeMethod(
            this, [this] {
                m_wakeQueued = false;
                if (auto waiter = std::exchange(m_waiter, {}))
                    waiter.resume();
            },
            Qt::QueuedConnection);
    }
    // `co_await runner->woken()` suspends until the next wake-up.
    auto woken()
    {
        struct Awaiter
        {
            HubSocketRunner *runner;
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<> handle) noexcept { runner->m_waiter = handle; }
            void await_resume() const noexcept { }
        };
        return Awaiter{this};
    }
    void cancel()
    {
        cancelled = true;
        wake();
    }

    // A wait of `delay` on the boot clock, which keeps counting while the machine sleeps; a
    // plain timer would stretch the back-off by however long the lid was closed.
    void startWait(std::chrono::milliseconds delay)
    {
        waitOver = false;
        if (!m_timer) {
            m_timer = new BootClockTimer(this);
            QObject::connect(m_timer, &BootClockTimer::fired, this, [this] {
                waitOver = true;
                wake();
            });
        }
        m_timer->start(delay);
    }
    void stopWait()
    {
        if (m_timer)
            m_timer->stop();
    }

private:
    bool m_wakeQueued = false;
    std::coroutine_handle<> m_waiter;
    BootClockTimer *m_timer = nullptr;
};

namespace {
struct DeleteLater
{
    void operator()(QObject *o) const { o->deleteLater(); }
};

// Keeps `ws`'s reads to `chunk` bytes per turn of the event loop. The socket hands a frame on
// only once all of it sits in the read buffer, so a frame larger than the limit would leave the
// buffer full and the connection silent for good: a turn that ends with the buffer still full
// doubles the limit until the frame fits, and a drained buffer brings it back to `chunk`. Called
// after open(), which makes the connection's own socket; without one to watch, reads are not
// limited.
void limitReads(QWebSocket *ws, qint64 chunk)
{
    auto *socket = ws->findChild<QAbstractSocket *>();
    if (!socket) {
        ws->setReadBufferSize(0);
        return;
    }
    ws->setReadBufferSize(chunk);
    // Queued, so that it runs after the web socket has taken every whole frame out of the buffer.
    QObject::connect(socket, &QIODevice::readyRead, socket, [ws, socket, chunk] {
        const qint64 limit = ws->readBufferSize();
        const qint64 waiting = socket->bytesAvailable();
        if (limit > 0 && waiting >= limit)
            ws->setReadBufferSize(limit * 2);
        else if (limit > chunk && waiting < chunk)
            ws->setReadBufferSize(chunk);
    }, Qt::QueuedConnection);
}
} // namespace

void HubSocketLink::open(const QNetworkRequest &request, std::chrono::milliseconds openTimeout)
{
    m_ws = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    QWebSocket *ws = m_ws;
    QObject::connect(ws, &QWebSocket::connected, this, [this] {
        m_opened = true;
        emit connected();
    });
    QObject::connect(ws, &QWebSocket::disconnected, this, [this, ws] {
        m_ended = true;
        emit disconnected(int(ws->closeCode()));
    });
    QObject::connect(ws, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this, ws](QAbstractSocket::SocketError) {
        // A connection that never opened ends with its error alone, without `disconnected`.
        const bool unconnected = ws->state() == QAbstractSocket::UnconnectedState;
        if (unconnected)
            m_ended = true;
        emit failed(ws->errorString(), unconnected);
    });
    QObject::connect(ws, &QWebSocket::textMessageReceived, this, [this](const QString &text) { receive(text.toUtf8()); });
    QObject::connect(ws, &QWebSocket::binaryMessageReceived, this, &HubSocketLink::receive);
    // A hub that takes the TCP connection but never finishes the handshake. The timer belongs to
    // the connection and goes with it: a page that comes and goes keeps no minute-long timer
    // (and its closure) behind for each connection it opened.
    auto *openTimer = new QTimer(ws);
    openTimer->setSingleShot(true);
    openTimer->setInterval(openTimeout);
    QObject::connect(openTimer, &QTimer::timeout, ws, [this, ws] {
        if (!m_opened && !m_ended) {
            emit timedOut();
            ws->abort();
        }
    });
    openTimer->start();
    ws->open(request);
    // Reads at most readChunkBytes per turn of the reader's event loop, so that a stream that got
    // ahead is decoded and handed over in short stretches, and the socket's thread can apply
    // (and publish) what came first while the rest is still read. A larger frame still passes.
    limitReads(ws, HubSocket::readChunkBytes);
}

HubSocket::HubSocket(QString hubID, MqttJournal *journal, QObject *parent)
    : QObject(parent), m_hubID(std::move(hubID)), m_journal(journal)
{
}

HubSocket::~HubSocket()
{
    stopRunner();
    // Gone before its journal was read: what it held back is journaled all the same, since a
    // frame twice in the journal costs less than a frame missing from it.
    if (!m_unjournaled.isEmpty() && m_journal)
        m_journal->append(m_unjournaled, m_hubID);
}

QString HubSocket::streamName(Stream stream)
{
    switch (stream) {
    case Stream::Mqtt: return u"mqtt"_s;
    case Stream::Zigbee: return u"zigbee"_s;
    case Stream::Ai: return u"ai"_s;
    }
    return {};
}

std::optional<HubSocket::Stream> HubSocket::streamFromName(const QString &name)
{
    for (Stream s : allStreams())
        if (streamName(s) == name)
            return s;
    return std::nullopt;
}

QNetworkRequest HubSocket::webSocketRequest(const QUrl &base, const QString &token)
{
    QUrl url = base;
    if (base.isValid()) {
        url.setScheme(base.scheme() == QLatin1String("https") ? u"wss"_s : u"ws"_s);
        url.setPath(u"/api/v1/ws"_s);
        url.setQuery(QString());
    }
    QNetworkRequest request(url);
    request.setTransferTimeout(60000);
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    return request;
}

QByteArray HubSocket::subscribeMessage(const QSet<Stream> &streams)
{
    QCborArray names;
    for (Stream s : allStreams())
        if (streams.contains(s))
            names.append(streamName(s));
    QCborMap message;
    message.insert(u"type"_s, u"subscribe"_s);
    message.insert(u"streams"_s, names);
    return json::write(QCborValue(message));
}

QStringList HubSocket::offeredNames() const
{
    QStringList out;
    if (m_offered)
        for (Stream s : *m_offered)
            out.append(streamName(s));
    return out;
}

void HubSocket::setPaused(bool paused)
{
    if (m_paused == paused)
        return;
    m_paused = paused;
    emit pausedChanged();
}

void HubSocket::setState(StateKind kind, const QString &message)
{
    const State next{kind, message};
    if (m_state == next)
        return;
    m_state = next;
    emit stateChanged();
}

void HubSocket::start(const QUrl &baseURL, const QString &token, const QSet<Stream> &streams)
{
    if (streams.contains(Stream::Mqtt) && !m_restored) {
        m_restored = true;
        restoreJournal();
    }
    if (m_hasRunner && m_wanted == streams && m_endpoint == baseURL)
        return;
    m_wanted = streams;
    m_endpoint = baseURL;
    stopRunner();
    m_attempt = 0;
    auto *runner = new HubSocketRunner;
    m_runner = runner;
    m_hasRunner = true;
    run(baseURL, token, runner);
}

void HubSocket::stopRunner()
{
    if (m_runner) {
        m_runner->closeLink();
        m_runner->cancel();
    }
    m_runner = nullptr;
    m_hasRunner = false;
}

void HubSocket::stop()
{
    stopRunner();
    m_endpoint.reset();
    setState(StateKind::Idle);
    if (m_offered) {
        m_offered.reset();
        emit offeredChanged();
    }
    if (m_access) {
        m_access.reset();
        emit accessChanged();
    }
}

QCoro::Task<> HubSocket::run(QUrl url, QString token, HubSocketRunner *runnerPtr)
{
    const std::unique_ptr<HubSocketRunner, DeleteLater> runner(runnerPtr);
    QPointer<HubSocket> self(this);

    while (!runner->cancelled) {
        setState(StateKind::Connecting);
        runner->opened = runner->ended = false;
        runner->failure.clear();

        // Whoever answers there now must be this socket's hub before the token goes out.
        Identity identity = Identity::Confirmed;
        if (m_identityCheck) {
            const IdentityCheck check = m_identityCheck;
            identity = co_await check(url);
            if (runner->cancelled || !self)
                co_return; // whoever cancelled publishes the next state
        }
        if (identity == Identity::Unconfirmed) {
            qCInfo(lcStream) << "another hub answers at the stream's address; the stream stops";
            setState(StateKind::Failed, anotherHubSentence);
            co_return;
        }
        if (identity == Identity::Unanswered) {
            if (!co_await backOff(runner.get(), unansweredSentence) || !self)
                co_return;
            continue;
        }

        HubSocketRunner *r = runner.get();
        r->closeCode = 0;
        auto inbox = std::make_shared<Inbox>();
        auto *link = new HubSocketLink(inbox);
        link->moveToThread(StreamReader::thread());
        r->link = link;
        QObject::connect(link, &HubSocketLink::connected, r, [r] {
            r->opened = true;
            r->wake();
        });
        QObject::connect(link, &HubSocketLink::disconnected, r, [r](int closeCode) {
            r->ended = true;
            r->closeCode = closeCode;
            r->wake();
        });
        QObject::connect(link, &HubSocketLink::failed, r, [r](const QString &error, bool unconnected) {
            r->failure = error;
            if (unconnected)
                r->ended = true;
            r->wake();
        });
        QObject::connect(link, &HubSocketLink::timedOut, r, [r] {
            r->failure = u"The connection timed out."_s;
            r->wake();
        });
        // The messages decoded so far, in the order they came, all at once.
        QObject::connect(link, &HubSocketLink::arrived, this, [this, inbox] {
            QList<Incoming> messages;
            {
                QMutexLocker lock(&inbox->mutex);
                messages.swap(inbox->messages);
                inbox->posted = false;
            }
            for (Incoming &m : messages)
                apply(m);
        });
        QMetaObject::invokeMethod(link, [link, request = webSocketRequest(url, token), timeout = m_timing.openTimeout] {
            link->open(request, timeout);
        }, Qt::QueuedConnection);

        while (!runner->cancelled && !runner->opened && !runner->ended)
            co_await r->woken();

        if (!runner->cancelled && runner->opened && !runner->ended && self) {
            // One subscribe message per connection; other streams mean another connection.
            QMetaObject::invokeMethod(link, [link, message = QString::fromUtf8(subscribeMessage(m_wanted))] {
                link->send(message);
            }, Qt::QueuedConnection);
            m_attempt = 0;
            setState(StateKind::Live);
            while (!runner->cancelled && !runner->ended)
                co_await r->woken();
        }

        const int closeCode = runner->ended ? runner->closeCode : 0;
        const QString reason = runner->failure.isEmpty() ? closedSentence : runner->failure;
        runner->finishLink();
        if (runner->cancelled || !self)
            co_return; // whoever cancelled publishes the next state

        if (closeCode == refusedCloseCode) {
            qCInfo(lcStream) << "the hub refused this computer's access";
            setState(StateKind::Failed, refusedSentence);
            co_return;
        }
        if (!co_await backOff(r, reason) || !self)
            co_return;
    }
}

QCoro::Task<bool> HubSocket::backOff(HubSocketRunner *runner, QString reason)
{
    QPointer<HubSocket> self(this);
    setState(StateKind::Retrying, reason);
    ++m_attempt;
    const auto delay = m_timing.backoffUnit * (1 << std::min(m_attempt, 3));
    emit retryScheduled(delay.count());
    runner->startWait(delay);
    while (!runner->cancelled && !runner->waitOver)
        co_await runner->woken();
    runner->stopWait();
    co_return bool(self);
}

QCoro::Task<> HubSocket::restoreJournal()
{
    if (!m_journal)
        co_return;
    QPointer<HubSocket> self(this);
    const quint64 generation = m_clearGeneration;
    m_restoring = true;
    const QList<HubMqttFrame> restored = co_await m_journal->restore(m_hubID);
    if (!self)
        co_return;
    m_restoring = false;
    // Live frames that arrived while the journal was read are journaled now, leaving out those
    // the journal already held (a hub's opening backlog repeats recent frames).
    QSet<QString> journaled;
    for (const HubMqttFrame &f : restored)
        journaled.insert(f.id);
    QList<HubMqttFrame> unjournaled;
    for (HubMqttFrame &f : m_unjournaled) {
        if (!journaled.contains(f.id))
            unjournaled.append(std::move(f));
    }
    m_unjournaled.clear();
    if (!unjournaled.isEmpty())
        m_journal->append(unjournaled, m_hubID);
    // Traffic cleared while the journal was read stays cleared.
    if (m_clearGeneration != generation)
        co_return;
    mergeRestored(restored);
}

void HubSocket::addSkipped(qint64 count)
{
    if (count <= 0)
        return;
    // The hub's own count may be anything: add without overflowing, stopping at the top.
    const qint64 room = std::numeric_limits<qint64>::max() - m_skipped;
    m_skipped += std::min(count, room);
    emit skippedChanged();
}

void HubSocket::handleMessage(const QByteArray &utf8)
{
    if (auto message = Incoming::decode(utf8))
        apply(*message);
}

std::optional<HubSocket::Incoming> HubSocket::Incoming::decode(const QByteArray &utf8)
{
    QCborValue parsed;
    try {
        // Invalid UTF-8 reads as replacement characters.
        parsed = json::parse(utf8);
    } catch (const json::DecodeError &) {
        const QByteArray repaired = QString::fromUtf8(utf8).toUtf8();
        if (repaired == utf8)
            return std::nullopt;
        try {
            parsed = json::parse(repaired);
        } catch (const json::DecodeError &) {
            return std::nullopt;
        }
    }
    if (!parsed.isMap())
        return std::nullopt;
    const QCborMap frame = parsed.toMap();
    const QCborValue typeValue = frame.value("type"_L1);
    if (!typeValue.isString())
        return std::nullopt;
    const QString type = typeValue.toString();

    try {
        if (type == "hello"_L1) {
            const QCborValue streams = frame.value("streams"_L1);
            std::optional<QList<Stream>> offered;
            if (streams.isArray()) {
                QList<Stream> known;
                bool allText = true;
                for (const QCborValue &v : streams.toArray()) {
                    if (!v.isString()) {
                        allText = false;
                        break;
                    }
                    if (const auto s = streamFromName(v.toString()))
                        known.append(*s);
                }
                if (allText)
                    offered = known;
            }
            return Incoming{Hello{offered}};
        }
        if (type == "mqttBacklog"_L1)
            return Incoming{Backlog{json::fromValue<QList<HubMqttFrame>>(frame.value("frames"_L1), u"mqttBacklog.frames"_s)}};
        if (type == "mqtt"_L1) {
            const QCborValue dropped = frame.value("dropped"_L1);
            if (dropped.isInteger())
                return Incoming{Dropped{dropped.toInteger()}};
            try {
                return Incoming{Mqtt{json::fromValue<HubMqttFrame>(frame.value("frame"_L1), u"mqtt.frame"_s)}};
            } catch (const json::DecodeError &e) {
                // Dropped unless paused, where it counts as skipped like any other.
                qCDebug(lcStream) << "a frame does not decode:" << e.path() << e.problem();
                return Incoming{Mqtt{std::nullopt}};
            }
        }
        if (type == "zigbeeEvent"_L1)
            return Incoming{json::fromValue<HubZigbeeEvent>(frame.value("event"_L1), u"zigbeeEvent.event"_s)};
        if (type == "aiRun"_L1)
            return Incoming{json::fromValue<HubAiRunEvent>(frame.value("event"_L1), u"aiRun.event"_s)};
        if (type == "activity"_L1)
            return Incoming{json::fromValue<HubActivityEntry>(frame.value("entry"_L1), u"activity.entry"_s)};
        if (type == "permitJoin"_L1) {
            const QCborValue active = frame.value("active"_L1);
            const QCborValue remaining = frame.value("remainingSeconds"_L1);
            HubPermitJoin p;
            p.active = active.isBool() && active.toBool();
            p.remainingSeconds = remaining.isInteger() ? remaining.toInteger() : 0;
            return Incoming{p};
        }
        if (type == "hubStatus"_L1)
            return Incoming{json::fromValue<HubStatusFrame>(parsed, u"hubStatus"_s)};
        if (type == "access"_L1)
            return Incoming{json::fromValue<HubAccess>(parsed, u"access"_s)};
    } catch (const json::DecodeError &e) {
        // A frame whose record does not decode is dropped; the connection goes on.
        qCDebug(lcStream) << "dropped a frame:" << e.path() << e.problem();
    }
    return std::nullopt;
}

void HubSocket::apply(Incoming &message)
{
    std::visit([this](auto &m) {
        using T = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<T, Incoming::Hello>) {
            m_offered = std::move(m.offered);
            emit offeredChanged();
        } else if constexpr (std::is_same_v<T, Incoming::Backlog>) {
            for (HubMqttFrame &f : m.frames)
                queueFrame(std::move(f));
            if (!m.frames.isEmpty())
                scheduleFlush();
        } else if constexpr (std::is_same_v<T, Incoming::Dropped>) {
            addSkipped(m.count);
        } else if constexpr (std::is_same_v<T, Incoming::Mqtt>) {
            if (m_paused) {
                addSkipped(1);
            } else if (m.frame) {
                queueFrame(std::move(*m.frame));
                scheduleFlush();
            }
        } else if constexpr (std::is_same_v<T, HubZigbeeEvent>) {
            m_pendingZigbee.append(std::move(m));
            scheduleFlush();
        } else if constexpr (std::is_same_v<T, HubAiRunEvent>) {
            m_pendingAi.append(std::move(m));
            scheduleFlush();
        } else if constexpr (std::is_same_v<T, HubActivityEntry>) {
            m_pendingActivity.append(std::move(m));
            scheduleFlush();
        } else if constexpr (std::is_same_v<T, HubPermitJoin>) {
            m_permitJoin = m;
            emit permitJoinChanged();
        } else if constexpr (std::is_same_v<T, HubStatusFrame>) {
            m_status = std::move(m);
            emit statusChanged();
        } else if constexpr (std::is_same_v<T, HubAccess>) {
            m_access = std::move(m);
            emit accessChanged();
        }
    }, message.value);
}

void HubSocket::scheduleFlush()
{
    if (m_flushScheduled)
        return;
    m_flushScheduled = true;
    QTimer::singleShot(m_timing.batchDelay, this, &HubSocket::publishWhenDue);
}

void HubSocket::publishWhenDue()
{
    if (!m_publishGate) {
        m_flushScheduled = false;
        flush();
        return;
    }
    // Until the gate publishes, what arrives joins the held batch (no other flush is scheduled).
    m_publishHeld = true;
    const quint64 ticket = ++m_publishTicket;
    m_publishGate([self = QPointer<HubSocket>(this), ticket] {
        if (!self || !self->m_publishHeld || self->m_publishTicket != ticket)
            return;
        self->m_publishHeld = false;
        self->m_flushScheduled = false;
        self->flush();
    });
}

void HubSocket::setPublishGate(PublishGate gate)
{
    m_publishGate = std::move(gate);
    if (!m_publishHeld)
        return;
    // The gate that held the batch may never call back now.
    m_publishHeld = false;
    ++m_publishTicket;
    m_flushScheduled = false;
    flush();
}

namespace {
template <typename T>
bool appendCapped(QList<T> &list, QList<T> &pending, qsizetype cap)
{
    if (pending.isEmpty())
        return false;
    list.append(pending);
    pending.clear();
    if (list.size() > cap)
        list.remove(0, list.size() - cap);
    return true;
}
} // namespace

void HubSocket::queueFrame(HubMqttFrame &&frame)
{
    // A frame already held, or already waiting in this batch, would be dropped by the flush; it is
    // dropped here instead, so that the flush itself does no work per frame. The ids held can
    // only grow between now and the flush through a restore, which makes the flush look again.
    if (m_seenIDs.contains(frame.id))
        return;
    const qsizetype waiting = m_pendingIDs.size();
    m_pendingIDs.insert(frame.id); // one lookup: the set grows only with an id not yet waiting
    if (m_pendingIDs.size() == waiting)
        return;
    m_pendingFrames.append(std::move(frame));
}

void HubSocket::flush()
{
    if (!m_pendingFrames.isEmpty()) {
        QList<HubMqttFrame> kept = std::exchange(m_pendingFrames, {});
        QSet<QString> keptIDs = std::exchange(m_pendingIDs, {});
        // The next batch is likely as large: room for it is made once, with a margin for a rate
        // that varies, not by growing while frames arrive. Growing a list of thousands of frames
        // moves them all into fresh memory within one read turn (milliseconds, most of it the
        // page faults of the new block).
        const qsizetype room = kept.size() + kept.size() / 4 + 64;
        m_pendingFrames.reserve(room);
        m_pendingIDs.reserve(room);
        if (std::exchange(m_recheckPending, false)) {
            kept.removeIf([&](const HubMqttFrame &f) { return m_seenIDs.contains(f.id) && keptIDs.remove(f.id); });
        }
        if (!kept.isEmpty()) {
            m_framesTaken += kept.size();
            appendFrames(kept, std::move(keptIDs));
            // Until the journal has been read, new frames wait: they may be in it already. The
            // batch is handed over, so that the worker, not this thread, frees it.
            if (m_restoring)
                m_unjournaled.append(kept);
            else if (m_journal)
                m_journal->append(std::move(kept), m_hubID);
            emit framesChanged();
        }
    }
    if (appendCapped(m_zigbeeEvents, m_pendingZigbee, listCap))
        emit zigbeeEventsChanged();
    if (appendCapped(m_aiEvents, m_pendingAi, listCap))
        emit aiEventsChanged();
    if (appendCapped(m_activity, m_pendingActivity, listCap))
        emit activityChanged();
}

void HubSocket::appendFrames(const QList<HubMqttFrame> &kept, QSet<QString> &&keptIDs)
{
    // What leaves is handed to the journal's worker to be freed there: at full rate a batch
    // retires thousands of frames and ids, too many to free between two frames of the window.
    QList<HubMqttFrame> retired;
    QSet<QString> retiredIDs;
    if (kept.size() >= frameCap) {
        // The batch alone fills the list: every frame held goes, and the batch's oldest with them.
        // The ids of the newest frameCap are gathered afresh, which costs the same at any rate.
        const qsizetype drop = kept.size() - frameCap;
        QSet<QString> held;
        held.reserve(frameCap);
        for (qsizetype i = drop; i < kept.size(); ++i)
            held.insert(kept.at(i).id);
        retired = std::exchange(m_frames, drop > 0 ? kept.mid(drop) : kept);
        retiredIDs = std::exchange(m_seenIDs, std::move(held));
    } else {
        const qsizetype surplus = m_frames.size() + kept.size() - frameCap;
        if (surplus > 0) {
            retired = m_frames.first(surplus);
            for (const HubMqttFrame &f : std::as_const(retired))
                m_seenIDs.remove(f.id);
            m_frames.remove(0, surplus);
        }
        m_frames.append(kept);
        m_seenIDs.unite(keptIDs);
    }
    if (m_journal) {
        MqttJournal::detail::post(
            [retired = std::move(retired), retiredIDs = std::move(retiredIDs), keptIDs = std::move(keptIDs)]() mutable {
                MqttJournal::detail::Pacer pacer;
                MqttJournal::detail::release(retired, pacer);
                MqttJournal::detail::release(retiredIDs, pacer);
                MqttJournal::detail::release(keptIDs, pacer);
            });
    }
}

void HubSocket::mergeRestored(const QList<HubMqttFrame> &restored)
{
    QList<HubMqttFrame> kept;
    for (const HubMqttFrame &f : restored) {
        if (m_seenIDs.contains(f.id))
            continue;
        m_seenIDs.insert(f.id);
        kept.append(f);
    }
    if (kept.isEmpty())
        return;
    // Frames waiting for the next flush were checked against the ids held when they arrived.
    m_recheckPending = !m_pendingFrames.isEmpty();
    m_frames = kept + m_frames;
    trimFrames();
    emit framesChanged();
}

void HubSocket::trimFrames()
{
    const qsizetype surplus = m_frames.size() - frameCap;
    if (surplus <= 0)
        return;
    for (qsizetype i = 0; i < surplus; ++i)
        m_seenIDs.remove(m_frames.at(i).id);
    m_frames.remove(0, surplus);
}

void HubSocket::clearFrames()
{
    ++m_clearGeneration;
    m_frames.clear();
    m_pendingFrames.clear();
    m_pendingIDs.clear();
    m_recheckPending = false;
    m_seenIDs.clear();
    m_unjournaled.clear();
    m_skipped = 0;
    if (m_journal)
        m_journal->forget(m_hubID);
    emit framesChanged();
    emit skippedChanged();
}

#include "hubsocket.moc"
