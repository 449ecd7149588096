/*
 * Keeps the list of MQTT frames on show and offers its newest 800 as the rows of an item model.
 * Both ways in, appendBatch and setFrames, change m_frames first, then bring m_rows in line with
 * its tail, and only then signal the new length and any scroll, so listeners to those signals find
 * the two in agreement. Summaries are made once per frame id and cached while the row is held.
 * Open rows and copy marks are stored by frame id, apart from the rows, so they outlast a row that
 * moves or leaves the window. Copies go through a replaceable clipboard function, and a
 * replaceable timer clears their marks.
 */
#include "hubtabs/mqttstreammodel.h"

#include "connection/mqttjournal.h"
#include "design/pasteboard.h"
#include "hubtabs/mqttinspector.h"
#include "records/text.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

MqttStreamModel::MqttStreamModel(QObject *parent)
    : KeyedRowsModel(parent)
    , m_pacer(new FramePacer(this))
{
    // The model is the timer's context object, so work still waiting when the model is destroyed
    // is dropped.
    m_delay = [this](int ms, std::function<void()> work) {
        QTimer::singleShot(ms, this, std::move(work));
    };
    m_copier = [](const QString &text) { return copyToPasteboard(text); };
}

void MqttStreamModel::setPacingWindow(QQuickWindow *window)
{
    if (m_pacer->window() == window)
        return;
    m_pacer->setWindow(window);
    emit pacingWindowChanged();
}

// The list

namespace {

// Takes the first `count` frames out of `list`; the frames leave whole, without a copy.
QList<HubMqttFrame> takeFront(QList<HubMqttFrame> &list, qsizetype count)
{
    QList<HubMqttFrame> taken;
    // A count of zero or less takes nothing, which appendBatch relies on for batches that only add
    // frames.
    if (count <= 0)
        return taken;
    if (count >= list.size())
        return std::exchange(list, {}); // whole: also when shared, without a copy
    taken.reserve(count);
    // The moved-from frames still occupy the front of the list until the remove below closes the
    // gap.
    std::move(list.begin(), list.begin() + count, std::back_inserter(taken));
    list.remove(0, count);
    return taken;
}

} // namespace

void MqttStreamModel::appendBatch(qsizetype dropped, QList<HubMqttFrame> appended)
{
    if (dropped <= 0 && appended.isEmpty())
        return;
    const qsizetype before = m_frames.size();
    // Asking to drop more than the list holds empties it. `before` is kept for the length
    // comparisons at the end, so it must be read before the list changes.
    dropped = std::min(dropped, before);
    m_zone = QTimeZone::systemTimeZone();
    // What leaves is freed elsewhere: at full rate thousands of frames leave with each batch.
    MqttJournal::releaseLater(takeFront(m_frames, dropped));
    // Read now, because `appended` is moved from just below and its size can't be relied on
    // afterwards.
    const qsizetype appendedCount = appended.size();
    if (m_frames.isEmpty())
        m_frames = std::move(appended); // kept shared with its sender, not copied
    else
        m_frames.append(std::move(appended));

    // The rows held are the frames just before the appended ones; those now above the window
    // leave at the top, the appended ones within it join at the bottom.
    const qsizetype total = m_frames.size();
    const qsizetype start = std::max<qsizetype>(0, total - rowCap);
    const qsizetype held = m_rows.size();
    // The index in m_frames at which the first held row now belongs. With 1000 frames, 800 rows
    // and 50 appended, total is 1050, start 250 and firstHeld 200, so 50 rows leave. If 900 old
    // frames were dropped too, total is 150, start 0 and firstHeld -700, so 700 leave and 100
    // stay.
    const qsizetype firstHeld = total - appendedCount - held; // negative: dropped frames
    const qsizetype leaving = std::clamp<qsizetype>(start - firstHeld, 0, held);
    // Checks by id that the first and last of the rows that stay are where the arithmetic puts
    // them. `leaving == held` has to be tested first: no row stays then, at(leaving) would be out
    // of range, and with no rows at all there is no last().
    const bool inStep = leaving == held
        || (m_rows.at(leaving).id == m_frames.at(firstHeld + leaving).id
            && m_rows.last().id == m_frames.at(total - appendedCount - 1).id);
    // Rows that don't line up with the list can't be patched at the two ends, so the whole window
    // is compared by key instead.
    if (!inStep) {
        syncWindow();
    } else {
        if (leaving > 0) {
            beginRemoveRows({}, 0, int(leaving) - 1);
            // The ids are read from the rows about to leave, so this has to come before takeFront.
            // Otherwise their summaries would stay in the cache for good.
            for (qsizetype i = 0; i < leaving; ++i)
                m_summaries.remove(m_rows.at(i).id);
            MqttJournal::releaseLater(takeFront(m_rows, leaving));
            endRemoveRows();
        }
        // A batch larger than the window joins only with its tail: of 1000 appended frames, the
        // last 800 become rows and the first 200 exist in m_frames alone.
        const qsizetype insertFrom = std::max(start, total - appendedCount);
        if (insertFrom < total) {
            const int first = int(m_rows.size());
            beginInsertRows({}, first, first + int(total - insertFrom) - 1);
            m_rows.append(m_frames.mid(insertFrom));
            endInsertRows();
        }
        // Once the window is full, as many rows usually leave as join, and the count stays the
        // same.
        if (m_rows.size() != held)
            emit countChanged();
        const qsizetype rows = m_rows.size();
        // The start is negative while there are fewer rows than the view shows; prepareSummaries
        // clamps it to 0.
        prepareSummaries(rows - m_rowsInView, rows);
        if (leaving == held)
            prepareSummaries(0, m_rowsInView);
    }
    lengthChanged(before);
    if (appendedCount == 0)
        return;
    // The scroll is asked for even when the length is unchanged, since a full list still has new
    // frames at its end.
    if (m_following)
        emit scrollToEndRequested();
    else if (m_frames.size() != before)
        emit followingChanged(); // the count of new frames moved with the list's length
}

void MqttStreamModel::setFrames(const QList<HubMqttFrame> &frames)
{
    const qsizetype before = m_frames.size();
    MqttJournal::releaseLater(std::exchange(m_frames, frames));
    m_zone = QTimeZone::systemTimeZone();
    syncWindow();
    lengthChanged(before);
    // Comes after syncWindow, so the view scrolls over the new rows. Replacing 300 frames with
    // another 300 neither scrolls nor signals the count of new frames.
    if (m_following && m_frames.size() != before)
        emit scrollToEndRequested();
    if (!m_following && m_frames.size() != before)
        emit followingChanged();
}

void MqttStreamModel::syncWindow()
{
    const qsizetype start = std::max<qsizetype>(0, m_frames.size() - rowCap);
    applyRows(m_rows, m_frames.mid(start), [](const HubMqttFrame &f) { return f.id; });
    // Rebuilds the cache from the rows now held, so ids that left the window lose their summaries.
    // Rows without one yet get it when summaryOf is first asked.
    QHash<QString, QString> kept;
    for (const HubMqttFrame &f : std::as_const(m_rows)) {
        const auto it = m_summaries.constFind(f.id);
        if (it != m_summaries.cend())
            kept.insert(f.id, *it);
    }
    m_summaries.swap(kept);
}

void MqttStreamModel::lengthChanged(qsizetype before)
{
    if (m_frames.size() == before)
        return;
    emit framesChanged();
}

// Following

qint64 MqttStreamModel::newCount() const
{
    // Leaving the bottom at 500 frames and growing to 530 gives 30; a filter that then cuts the
    // list to 200 gives 0, not -300.
    return m_following ? 0 : std::max<qint64>(0, m_frames.size() - m_countWhenLeft);
}

QString MqttStreamModel::latestTitle() const
{
    const qint64 n = newCount();
    return n > 0 ? QString::number(n) + u" new"_s : u"Latest"_s;
}

void MqttStreamModel::updateFollowing(bool atBottom)
{
    // Repeated reports of the same state must stop here, or each would reset m_countWhenLeft and
    // the count of new frames would start again from 0.
    if (atBottom == m_following)
        return;
    if (!atBottom)
        m_countWhenLeft = m_frames.size();
    m_following = atBottom;
    emit followingChanged();
}

void MqttStreamModel::jumpToLatest()
{
    if (!m_following) {
        m_following = true;
        emit followingChanged();
    }
    // Sent even when already following, so a click on the pill always brings the bottom into view.
    emit jumpRequested();
}

// Open rows

void MqttStreamModel::toggleExpanded(const QString &id)
{
    // remove() says whether the id was there, so one call both closes an open row and detects a
    // closed one. The roles below are those whose value depends on the row being open.
    if (!m_expanded.remove(id))
        m_expanded.insert(id);
    rowChanged(id, {ExpandedRole, LinesRole, MoreLinesNoteRole, TruncationNoteRole});
}

int MqttStreamModel::rowOf(const QString &id) const
{
    // Rows asked for are mostly the newest.
    for (qsizetype i = m_rows.size() - 1; i >= 0; --i) {
        if (m_rows.at(i).id == id)
            return int(i);
    }
    return -1;
}

const HubMqttFrame *MqttStreamModel::frameOf(const QString &id) const
{
    const int row = rowOf(id);
    // Points into m_rows, so it is valid only until the rows next change. Callers use it at once
    // and don't keep it for later work.
    return row < 0 ? nullptr : &m_rows.at(row);
}

void MqttStreamModel::rowChanged(const QString &id, const QList<int> &roles)
{
    const int row = rowOf(id);
    if (row >= 0)
        emit dataChanged(index(row), index(row), roles);
}

// Copying

void MqttStreamModel::schedule(int ms, std::function<void()> work)
{
    // A function set through setDelay may hold the work longer than the model lives. The work
    // captures a bare `this`, so it runs only if the model still exists.
    QPointer<MqttStreamModel> self(this);
    m_delay(ms, [self, work = std::move(work)] {
        if (self)
            work();
    });
}

void MqttStreamModel::copyAll()
{
    // Copies m_frames rather than m_rows, so frames above the 800-row window are included.
    m_lastCopy = m_copier(mqttinspector::copyAllText(m_frames)) ? CopyOutcome::Copied : CopyOutcome::Failed;
    emit copyChanged();
    // Each copy clears whatever mark is on show when its own time is up.
    schedule(copyMarkMs, [this] {
        // With clicks at 0 and 1000 ms, the first timer clears the mark at 1400 ms and the second
        // finds nothing to clear at 2400 ms.
        if (m_lastCopy == CopyOutcome::None)
            return;
        m_lastCopy = CopyOutcome::None;
        emit copyChanged();
    });
}

QString MqttStreamModel::copyTitleFor(CopyOutcome outcome, const QString &resting)
{
    switch (outcome) {
    case CopyOutcome::Copied: return u"Copied"_s;
    case CopyOutcome::Failed: return u"Couldn’t copy"_s;
    case CopyOutcome::None: break;
    }
    return resting;
}

QString MqttStreamModel::copySymbolFor(CopyOutcome outcome)
{
    switch (outcome) {
    case CopyOutcome::Copied: return u"checkmark"_s;
    case CopyOutcome::Failed: return u"exclamationmark.triangle"_s;
    case CopyOutcome::None: break;
    }
    return u"doc.on.doc"_s;
}

QString MqttStreamModel::copyTitle() const
{
    return copyTitleFor(m_lastCopy, u"Copy"_s);
}

QString MqttStreamModel::copySymbol() const
{
    return copySymbolFor(m_lastCopy);
}

void MqttStreamModel::copyPayload(const QString &id)
{
    const HubMqttFrame *frame = frameOf(id);
    if (!frame)
        return;
    m_rowCopies.insert(id, m_copier(frame->payload) ? CopyOutcome::Copied : CopyOutcome::Failed);
    const QList<int> roles{RowCopyRole, RowCopyTitleRole, RowCopySymbolRole};
    rowChanged(id, roles);
    schedule(copyMarkMs, [this, id, roles] {
        // The mark is removed even if its row has left the window by then; rowChanged simply finds
        // no row to report. A second timer for the same id finds no mark and stays silent.
        if (m_rowCopies.remove(id))
            rowChanged(id, roles);
    });
}

void MqttStreamModel::copyTopicQuietly(const QString &id)
{
    if (const HubMqttFrame *frame = frameOf(id))
        m_copier(frame->topic);
}

void MqttStreamModel::copyPayloadQuietly(const QString &id)
{
    if (const HubMqttFrame *frame = frameOf(id))
        m_copier(frame->payload);
}

QString MqttStreamModel::emptyText() const
{
    return u"Nothing yet. Press a button on a device, or open the network to pair one."_s;
}

QString MqttStreamModel::copyTopicTitle() const
{
    return u"Copy topic"_s;
}

QString MqttStreamModel::retainedLabel() const
{
    return u"retained"_s;
}

QString MqttStreamModel::listLabel() const
{
    return u"MQTT messages"_s;
}

// Rows

QVariant MqttStreamModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const HubMqttFrame &f = m_rows.at(index.row());
    switch (role) {
    case FrameIDRole: return f.id;
    case TimeRole: return clockTimeText(f.at, m_zone);
    case TopicRole: return f.topic;
    case OutgoingRole: return f.isOutgoing();
    case SummaryRole: return summaryOf(f);
    case SummaryLineRole: return summaryOf(f).left(m_lineChars);
    case RetainedRole: return f.retained;
    case TruncatedRole: return f.truncated;
    case ExpandedRole: return m_expanded.contains(f.id);
    case CopyLabelRole: return mqttinspector::copyPayloadLabel(f.truncated);
    case RowCopyRole: return int(rowCopy(f.id));
    case RowCopyTitleRole: return copyTitleFor(rowCopy(f.id), mqttinspector::copyPayloadLabel(f.truncated));
    case RowCopySymbolRole: return copySymbolFor(rowCopy(f.id));
    case LinesRole: {
        // Closed rows return before the payload is formatted, so that cost falls on open rows
        // only.
        if (!m_expanded.contains(f.id))
            return QStringList();
        QStringList lines = mqttinspector::prettyPayload(f.payload);
        if (lines.size() > mqttinspector::shownLineCap)
            lines.resize(mqttinspector::shownLineCap);
        return lines;
    }
    case MoreLinesNoteRole: {
        if (!m_expanded.contains(f.id))
            return QString();
        // Formats the payload again because LinesRole hands out a list already cut. With a cap of
        // 40, a payload of 55 lines shows 40 and notes 15.
        const qsizetype hidden = mqttinspector::prettyPayload(f.payload).size() - mqttinspector::shownLineCap;
        return hidden > 0 ? mqttinspector::moreLinesNote(hidden, f.truncated) : QString();
    }
    case TruncationNoteRole:
        return m_expanded.contains(f.id) && f.truncated ? mqttinspector::truncationNote(f) : QString();
    default: return {};
    }
}

void MqttStreamModel::setLineChars(int chars)
{
    chars = std::clamp(chars, 1, int(summaryLineCap));
    if (chars == m_lineChars)
        return;
    m_lineChars = chars;
    // Only the cut line changes. The cached summaries are whole and are cut when read, so they
    // stay valid.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0), index(int(m_rows.size()) - 1), {SummaryLineRole});
    emit lineCharsChanged();
}

void MqttStreamModel::setRowsInView(int rows)
{
    rows = std::clamp(rows, 0, int(rowCap));
    if (rows == m_rowsInView)
        return;
    // Takes effect with the next batch; no summaries are made here.
    m_rowsInView = rows;
    emit rowsInViewChanged();
}

void MqttStreamModel::prepareSummaries(qsizetype from, qsizetype to) const
{
    from = std::max<qsizetype>(0, from);
    to = std::min(to, m_rows.size());
    // Called only to fill the cache; the returned text is dropped.
    for (qsizetype row = from; row < to; ++row)
        summaryOf(m_rows.at(row));
}

QString MqttStreamModel::summaryOf(const HubMqttFrame &f) const
{
    // The id alone is the key, so this relies on a frame's payload never changing under the same
    // id.
    auto it = m_summaries.constFind(f.id);
    if (it == m_summaries.cend())
        it = m_summaries.insert(f.id, mqttinspector::payloadSummary(f.payload));
    return *it;
}

QHash<int, QByteArray> MqttStreamModel::roleNames() const
{
    // QML delegates reach roles by these names, so a new role needs an entry here as well as a
    // case in data(). The roles copyTitle and copySymbol describe a row's own button; the model's
    // properties of the same names describe copyAll.
    return {
        {FrameIDRole, "frameID"},
        {TimeRole, "time"},
        {TopicRole, "topic"},
        {OutgoingRole, "outgoing"},
        {SummaryRole, "summary"},
        {RetainedRole, "retained"},
        {TruncatedRole, "truncated"},
        {ExpandedRole, "expanded"},
        {CopyLabelRole, "copyLabel"},
        {RowCopyRole, "rowCopy"},
        {RowCopyTitleRole, "copyTitle"},
        {RowCopySymbolRole, "copySymbol"},
        {LinesRole, "lines"},
        {MoreLinesNoteRole, "moreLinesNote"},
        {TruncationNoteRole, "truncationNote"},
        {SummaryLineRole, "summaryLine"},
    };
}
