/*
 * Keeps a filtered list of the socket's MQTT frames in step with the socket at the least cost.
 * Each publication reaches framesPublished(), which compares the socket's frames with those last
 * taken in and passes the stream only what left the front and what was added. When the two lists
 * do not join up, or the socket, filter or search changes, fullPass() filters everything again.
 * Both paths store the frames and the socket's running count together, since the next comparison
 * rests on the two. Status, traffic and pause answers are read from the socket on demand.
 */
#include "hubtabs/hubmqtttabmodel.h"

#include "connection/mqttjournal.h"

#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace {

// Where the frames the socket publishes now continue those taken in before: how many left at the
// front, and the position of the first new one. Nothing when the list changed otherwise.
struct Continuation
{
    qsizetype dropped = 0;
    qsizetype firstNew = 0;
};

// Finds the last known frame in the new list and checks that the fronts line up too. With a b c d
// before and c d e f now, d is at 1, so 4 - 2 = 2 frames were dropped, c matches the old frame at
// 2, and new frames start at 2.
std::optional<Continuation> continuationOf(const QList<HubMqttFrame> &before,
                                           const QList<HubMqttFrame> &now)
{
    if (before.isEmpty())
        return Continuation{0, 0};
    if (now.isEmpty())
        return std::nullopt;
    // Searched from the back, so the cost follows the number of new frames and not the length of
    // the list.
    const QString &last = before.last().id;
    qsizetype at = now.size() - 1;
    while (at >= 0 && now.at(at).id != last)
        --at;
    if (at < 0)
        return std::nullopt;
    const qsizetype dropped = before.size() - (at + 1);
    // A negative count means more frames now precede the last known one than were held before, as
    // when older ones were put in front. Only the two ends are compared, not the frames between
    // them.
    if (dropped < 0 || now.first().id != before.at(dropped).id)
        return std::nullopt;
    return Continuation{dropped, at + 1};
}

} // namespace

HubMqttTabModel::HubMqttTabModel(QObject *parent)
    : QObject(parent)
    , m_stream(new MqttStreamModel(this))
{
    // The status line includes the visible count, so a change of the list changes both.
    connect(m_stream, &MqttStreamModel::framesChanged, this, [this] {
        emit visibleCountChanged();
        emit statusChanged();
    });
}

HubMqttTabModel::~HubMqttTabModel()
{
    if (m_socket) {
        disconnect(m_socket, nullptr, this, nullptr);
        // Removes the gate installed by setSocket(), so the socket's batches no longer go through
        // this model's pacer.
        m_socket->setPublishGate({});
    }
}

void HubMqttTabModel::setSocket(HubSocket *socket)
{
    if (m_socket == socket)
        return;
    if (m_socket) {
        disconnect(m_socket, nullptr, this, nullptr);
        m_socket->setPublishGate({});
    }
    m_socket = socket;
    if (socket) {
        connect(socket, &HubSocket::framesChanged, this, &HubMqttTabModel::framesPublished);
        // While the list is shown, batches are published between two of its window's frames.
        socket->setPublishGate([pacer = QPointer<FramePacer>(m_stream->pacer())](std::function<void()> publish) {
            // The socket holds this gate and can outlive the pacer; without one the batch is
            // published at once instead of being lost.
            if (pacer)
                pacer->post(std::move(publish));
            else
                publish();
        });
        for (auto signal : {&HubSocket::stateChanged, &HubSocket::offeredChanged,
                            &HubSocket::pausedChanged, &HubSocket::skippedChanged})
            connect(socket, signal, this, &HubMqttTabModel::statusChanged);
        // The guarded pointer is already null when this runs, so listeners that read the status
        // now get the idle line.
        connect(socket, &QObject::destroyed, this, [this] {
            m_seen.clear();
            m_stream->setFrames({});
            emit socketChanged();
            emit statusChanged();
        });
    }
    // Runs before the signals, so that listeners already find the new socket's frames in the
    // stream.
    fullPass();
    emit socketChanged();
    emit statusChanged();
}

void HubMqttTabModel::setFilter(MqttChannelFilter filter)
{
    if (m_filter == filter)
        return;
    m_filter = filter;
    emit filterChanged();
    fullPass();
}

void HubMqttTabModel::setFilterValue(const QString &raw)
{
    if (const auto filter = mqttinspector::filterFromRaw(raw))
        setFilter(*filter);
}

void HubMqttTabModel::setSearch(const QString &search)
{
    if (m_search == search)
        return;
    m_search = search;
    emit searchChanged();
    // Only the trimmed text takes part in matching: going from "door" to "door " updates the field
    // but needs no new pass.
    const QString trimmed = mqttinspector::trimmedSearch(search);
    if (trimmed == m_key.trimmed)
        return;
    m_key = mqttinspector::searchKey(trimmed);
    fullPass();
}

void HubMqttTabModel::fullPass()
{
    ++m_fullPasses;
    MqttJournal::releaseLater(std::exchange(m_seen, m_socket ? m_socket->frames() : QList<HubMqttFrame>()));
    // Read together with the frames above: framesPublished() subtracts this count to learn how
    // many frames arrived since.
    m_taken = m_socket ? m_socket->framesTaken() : 0;
    QList<HubMqttFrame> visible;
    visible.reserve(m_seen.size());
    for (const HubMqttFrame &f : std::as_const(m_seen)) {
        if (mqttinspector::isVisible(f, m_filter, m_key))
            visible.append(f);
    }
    m_stream->setFrames(visible);
}

void HubMqttTabModel::framesPublished()
{
    if (!m_socket)
        return;
    const QList<HubMqttFrame> now = m_socket->frames();
    // The count tells a complete turnover from a list that changed otherwise. If it went from 100
    // to 700 while 500 frames are held, 600 arrived, so none of the old ones can remain and the
    // whole visible list is dropped.
    const qint64 taken = m_socket->framesTaken();
    qsizetype firstNew = 0;
    qsizetype visibleDropped = 0;
    if (const auto step = continuationOf(m_seen, now)) {
        // The frames that left the socket's front leave the visible front, where they are shown.
        const QList<HubMqttFrame> &shown = m_stream->frames();
        // The visible frames are a subsequence of `m_seen` in the same order, so one cursor in
        // each list is enough. With a b c d seen, b d shown and two dropped, a matches nothing and
        // b matches, so one visible frame goes.
        for (qsizetype i = 0; i < step->dropped && visibleDropped < shown.size(); ++i) {
            if (shown.at(visibleDropped).id == m_seen.at(i).id)
                ++visibleDropped;
        }
        firstNew = step->firstNew;
    } else if (!now.isEmpty() && taken - m_taken >= now.size()) {
        // A batch larger than the socket keeps: every frame held is new.
        visibleDropped = m_stream->frameCount();
    } else {
        // A cleared list or a restored journal ends here, as neither can be told as a drop and an
        // append.
        fullPass();
        return;
    }
    // The new frames that show. When every frame held is new and shows, the list is the
    // socket's own, shared rather than copied frame by frame.
    qsizetype shownFrom = firstNew;
    // Stops at the first hidden frame; the loop below takes the frames before it without matching
    // them a second time.
    while (shownFrom < now.size() && mqttinspector::isVisible(now.at(shownFrom), m_filter, m_key))
        ++shownFrom;
    QList<HubMqttFrame> appended;
    if (firstNew == 0 && shownFrom == now.size()) {
        appended = now;
    } else {
        appended.reserve(now.size() - firstNew);
        for (qsizetype i = firstNew; i < now.size(); ++i) {
            if (i < shownFrom || mqttinspector::isVisible(now.at(i), m_filter, m_key))
                appended.append(now.at(i));
        }
    }
    // The list taken in before may be the last holder of the frames that left the socket.
    MqttJournal::releaseLater(std::exchange(m_seen, now));
    // Updated only after the steps above, which compare against the previous frames and count.
    m_taken = taken;
    m_stream->appendBatch(visibleDropped, std::move(appended));
}

mqttinspector::StatusLine HubMqttTabModel::statusLine() const
{
    if (!m_socket)
        return mqttinspector::statusLine(HubSocket::StateKind::Idle, {}, false, 0, 0);
    return mqttinspector::statusLine(m_socket->stateKind(), m_socket->stateMessage(),
                                     m_socket->isPaused(), m_socket->skipped(), visibleCount());
}

namespace {

// Nothing means there is no socket or it has not yet said what it offers, which differs from an
// offer with no names in it.
std::optional<QStringList> offeredOf(const HubSocket *socket)
{
    if (!socket || !socket->offered())
        return std::nullopt;
    return socket->offeredNames();
}

} // namespace

bool HubMqttTabModel::showsTraffic() const
{
    return mqttinspector::offersTraffic(offeredOf(m_socket));
}

std::optional<QString> HubMqttTabModel::unavailableMessage() const
{
    if (!m_socket || showsTraffic())
        return std::nullopt;
    return mqttinspector::unavailableMessage(m_socket->stateKind(), offeredOf(m_socket));
}

void HubMqttTabModel::togglePause()
{
    if (m_socket)
        m_socket->setPaused(!m_socket->isPaused());
}

void HubMqttTabModel::clear()
{
    // The stream is not touched here: when the socket publishes an empty list after frames were
    // held, framesPublished() makes a full pass.
    if (m_socket)
        m_socket->clearFrames();
}

QVariantList HubMqttTabModel::filterOptions() const
{
    QVariantList options;
    // `value` is the raw form that setFilterValue() turns back into a filter; `label` is only for
    // display.
    for (MqttChannelFilter f : mqttinspector::allFilters())
        options.append(QVariantMap{{u"value"_s, mqttinspector::rawValue(f)}, {u"label"_s, mqttinspector::label(f)}});
    return options;
}

QString HubMqttTabModel::title() const
{
    return u"Broker traffic"_s;
}

QString HubMqttTabModel::searchPrompt() const
{
    return u"Filter by topic or payload"_s;
}

QString HubMqttTabModel::clearTitle() const
{
    return u"Clear"_s;
}

QString HubMqttTabModel::filterLabel() const
{
    return u"Channel"_s;
}

QString HubMqttTabModel::caption() const
{
    // The limits are fixed words in this text, not read from the journal, so a change to the
    // journal's limits needs a change here too.
    return u"Click a message to see its whole payload. Corvel keeps the recent traffic on this "
           "computer — a week, or 20 MB per hub, whichever runs out first — and “Clear” deletes "
           "it. The hub itself stores none of it: writing every device report to its SD card is "
           "the one thing it must not do, which is also why this only ever holds what Corvel "
           "was open to see."_s;
}
