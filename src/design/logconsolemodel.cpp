/*
 * Turns a list of log lines into a windowed Qt list model with filtering, marking and copying. Two
 * numberings run through it: a position indexes m_lines, while a shown index counts entries of
 * m_matches under a query and equals the position without one; a row is a shown index minus
 * m_rowsBegin. Added lines go through appendLines() and slideWindow(), whereas replaced lines or a
 * new query go through rebuild(). The row count changes only between Qt's begin and end calls, and
 * the signals for derived values follow once the rows fit the data again.
 */
#include "design/logconsolemodel.h"

#include "design/pasteboard.h"
#include "records/text.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <numeric>

LogConsoleModel::LogConsoleModel(QObject *parent)
    : QAbstractListModel(parent)
{
    // With `this` as context object, Qt drops the pending call when the model is destroyed first.
    // A function handed to setDelay() has no such tie, which is why schedule() adds its own guard.
    m_delay = [this](int ms, std::function<void()> work) {
        QTimer::singleShot(ms, this, std::move(work));
    };
    m_copier = [](const QString &text) { return copyToPasteboard(text); };
}

int LogConsoleModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent would be a row, and rows of a flat list have no children.
    return parent.isValid() ? 0 : m_rowsEnd - m_rowsBegin;
}

QVariant LogConsoleModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    // Two steps lead from row to line: with m_rowsBegin at 500, row 3 is shown index 503, and
    // under a query shownAt() looks up entry 503 of the match list.
    const int position = shownAt(m_rowsBegin + index.row());
    switch (role) {
    case Qt::DisplayRole:
    case LineRole:
        return m_lines.at(position);
    case PositionRole:
        return position;
    case MarkedRole:
        return m_marked.contains(position);
    default:
        return {};
    }
}

QHash<int, QByteArray> LogConsoleModel::roleNames() const
{
    return {{LineRole, "line"}, {PositionRole, "position"}, {MarkedRole, "marked"}};
}

QList<int> LogConsoleModel::drawnPositions() const
{
    QList<int> positions;
    positions.reserve(rowCount());
    for (int i = m_rowsBegin; i < m_rowsEnd; ++i)
        positions.append(shownAt(i));
    return positions;
}

// Inverse of the mapping in data(). Lines are always matched in ascending order, so m_matches is
// sorted and a binary search over its drawn part is enough. A match above the window lands on the
// first drawn entry, which differs from `position`, and so gives -1.
int LogConsoleModel::rowOf(int position) const
{
    if (hasMatchList()) {
        const auto begin = m_matches.cbegin() + m_rowsBegin;
        const auto end = m_matches.cbegin() + m_rowsEnd;
        const auto it = std::lower_bound(begin, end, position);
        return it != end && *it == position ? int(it - begin) : -1;
    }
    return position >= m_rowsBegin && position < m_rowsEnd ? position - m_rowsBegin : -1;
}

// Lines

void LogConsoleModel::setLines(const QStringList &lines)
{
    const qsizetype old = m_lines.size();
    // The size test has to come first: std::equal reads as many entries from `lines` as m_lines
    // holds and would run past the end of a shorter list.
    const bool extends = lines.size() >= old
        && std::equal(m_lines.cbegin(), m_lines.cend(), lines.cbegin());
    if (extends) {
        // An identical list ends here without touching rows or sending signals.
        if (lines.size() > old)
            appendLines(lines.mid(old));
        return;
    }
    const int shownBefore = shownCount();
    rebuild([&] {
        m_lines = lines;
        m_marked.clear();
        // Anchor and hover are positions, so after a replacement they would point at unrelated
        // lines.
        m_anchor = -1;
        m_hovered = -1;
    });
    emit linesChanged();
    emit hoveredChanged();
    shownCountMayHaveChanged(shownBefore);
    emit changed();
}

void LogConsoleModel::appendLines(const QStringList &lines)
{
    if (lines.isEmpty())
        return;
    // shownCount() is computed live from the lines or matches, so the old value must be taken
    // before either grows.
    const int shownBefore = shownCount();
    const qsizetype first = m_lines.size();
    m_lines.append(lines);
    if (hasMatchList()) {
        // Only the new lines are tested. Their positions are higher than those already listed,
        // which keeps m_matches ascending for the binary searches.
        for (qsizetype i = first; i < m_lines.size(); ++i) {
            if (lineMatches(m_lines.at(i), m_query))
                m_matches.append(int(i));
        }
    }
    // The window moves before the signals go out, so that handlers reading hiddenCount() see rows
    // and lines that agree.
    slideWindow();
    emit linesChanged();
    shownCountMayHaveChanged(shownBefore);
    emit changed();
}

// Removes every row, applies `change` (to the lines or the query), recomputes the match list
// from all lines and inserts the new rows.
void LogConsoleModel::rebuild(const std::function<void()> &change)
{
    // The old rows must be gone before `change` runs, because data() would otherwise read them
    // through lines or matches that no longer belong to them. The test avoids an empty range,
    // which beginRemoveRows() does not accept.
    if (m_rowsEnd > m_rowsBegin) {
        beginRemoveRows({}, 0, rowCount() - 1);
        m_rowsBegin = m_rowsEnd = 0;
        endRemoveRows();
    }
    m_rowsBegin = m_rowsEnd = 0;
    change();
    m_matches.clear();
    // Asked only after `change`, which may have set or emptied the query. Without a query the list
    // stays empty and shownAt() returns the index itself.
    if (hasMatchList()) {
        for (qsizetype i = 0; i < m_lines.size(); ++i) {
            if (lineMatches(m_lines.at(i), m_query))
                m_matches.append(int(i));
        }
    }
    const int shown = shownCount();
    // With 4500 shown entries the window begins at 2500 and gets rows 0 to 1999; with 300 it
    // begins at 0.
    const int begin = std::max(0, shown - windowSize);
    m_rowsBegin = m_rowsEnd = begin;
    if (shown > begin) {
        beginInsertRows({}, 0, shown - begin - 1);
        m_rowsEnd = shown;
        endInsertRows();
    }
}

// After shown entries were added at the end: rows leave at the top, new ones join at the end.
void LogConsoleModel::slideWindow()
{
    const int shown = shownCount();
    const int begin = std::max(0, shown - windowSize);
    // Capped at the rows that exist. With rows [0, 2000) and 300 new entries, 300 rows leave and
    // [300, 2000) remains. With 5000 new entries the window should begin at 5000, but only 2000
    // rows can leave.
    const int leaving = std::min(begin - m_rowsBegin, rowCount());
    if (leaving > 0) {
        beginRemoveRows({}, 0, leaving - 1);
        m_rowsBegin += leaving;
        endRemoveRows();
    }
    // True only when the cap above applied, so no row is left and both bounds can jump without
    // notice to the view. Otherwise the insert below would also take in the skipped entries, in
    // the example 2000 to 4999.
    if (m_rowsBegin < begin)
        m_rowsBegin = m_rowsEnd = begin; // every old row left
    if (shown > m_rowsEnd) {
        // rowCount() already leaves out the removed rows: in the example with 300 new entries,
        // rows 1700 to 1999 are inserted.
        beginInsertRows({}, rowCount(), rowCount() + shown - m_rowsEnd - 1);
        m_rowsEnd = shown;
        endInsertRows();
    }
}

void LogConsoleModel::shownCountMayHaveChanged(int before)
{
    // Compares counts, not contents: appended lines that miss the query request no scroll.
    if (shownCount() != before && m_following)
        emit scrollToEndRequested();
}

void LogConsoleModel::setExcerptable(bool excerptable)
{
    if (m_excerptable == excerptable)
        return;
    m_excerptable = excerptable;
    emit changed();
}

void LogConsoleModel::setSelectable(bool selectable)
{
    if (m_selectable == selectable)
        return;
    m_selectable = selectable;
    emit changed();
}

// Finding

void LogConsoleModel::setSearch(const QString &search)
{
    if (m_search == search)
        return;
    m_search = search;
    const QString query = trimmedQuery(search);
    // Typing a blank at the end changes m_search but not the trimmed query, so the rows stay and
    // only the property change is announced.
    if (query != m_query) {
        rebuild([&] { m_query = query; });
        m_following = true;
        // The old value counted entries shown under the previous query and says nothing about the
        // new one.
        m_lengthWhenLeft = 0;
        emit scrollToEndRequested();
    }
    emit changed();
}

void LogConsoleModel::setFindFocused(bool focused)
{
    if (m_findFocused == focused)
        return;
    m_findFocused = focused;
    emit findFocusedChanged();
}

void LogConsoleModel::openFind()
{
    if (m_finding) {
        setFindFocused(true);
        return;
    }
    m_finding = true;
    emit changed();
    schedule(findFocusDelayMs, [this] { setFindFocused(true); });
}

void LogConsoleModel::closeSearch()
{
    m_finding = false;
    // Dropping a query rebuilds the rows from all lines and resumes following. When the search is
    // already empty this returns silently, so the signal at the end is needed to announce
    // m_finding.
    setSearch(QString());
    setFindFocused(false);
    emit changed();
}

// Following

void LogConsoleModel::updateFollowing(bool atBottom)
{
    if (atBottom == m_following)
        return;
    // Remembered at the moment of leaving, as the base for latestTitle(): left at 100 entries with
    // 105 shown now, it reads "5 new".
    if (!atBottom)
        m_lengthWhenLeft = shownCount();
    m_following = atBottom;
    emit changed();
}

void LogConsoleModel::jumpToLatest()
{
    if (!m_following) {
        // Set before the jump is requested, so entries added from now on request a scroll of their
        // own.
        m_following = true;
        emit changed();
    }
    emit jumpRequested();
}

// Marking

void LogConsoleModel::setHovered(int position)
{
    if (m_hovered == position)
        return;
    m_hovered = position;
    emit hoveredChanged();
}

QList<int> LogConsoleModel::markedPositions() const
{
    // QSet has no defined order; sorting gives the line order that copyMarked() relies on.
    QList<int> positions(m_marked.cbegin(), m_marked.cend());
    std::sort(positions.begin(), positions.end());
    return positions;
}

void LogConsoleModel::startMarking()
{
    if (m_selecting)
        return;
    m_selecting = true;
    emit changed();
}

void LogConsoleModel::stopMarking()
{
    m_selecting = false;
    m_marked.clear();
    m_anchor = -1;
    setHovered(-1);
    // Must come after the marks are cleared, since views read MarkedRole again in response.
    allMarksChanged();
    emit changed();
}

void LogConsoleModel::clickLine(int position, bool shift)
{
    if (shift) {
        markRun(position);
        return;
    }
    if (!m_marked.remove(position))
        m_marked.insert(position);
    m_anchor = position;
    markedChanged({position});
    emit changed();
}

// Adds the run between anchor and `position` to the marks, both ends included and in either
// direction. A completed run leaves the anchor in place: with anchor 3, shift-clicks on 7 and then
// 1 leave 1 to 7 marked. Without a usable anchor, only `position` is marked and becomes the new
// anchor.
void LogConsoleModel::markRun(int position)
{
    QList<int> run;
    auto finish = [&] {
        for (int p : run)
            m_marked.insert(p);
        markedChanged(run);
        emit changed();
    };
    auto single = [&] {
        run = {position};
        m_anchor = position;
        finish();
    };

    if (m_anchor < 0)
        return single();
    if (hasMatchList()) {
        // Under a query a run covers only matching lines: with matches 2, 5, 9 and 14, going from
        // 5 to 14 marks 5, 9 and 14. Both ends must be in the list, because the query may have
        // changed since the anchor was set and may now hide it.
        const auto from = std::lower_bound(m_matches.cbegin(), m_matches.cend(), m_anchor);
        const auto to = std::lower_bound(m_matches.cbegin(), m_matches.cend(), position);
        if (from == m_matches.cend() || *from != m_anchor || to == m_matches.cend() || *to != position)
            return single();
        // `hi` points at the last line of the run, hence the + 1 for the half-open range.
        const auto [lo, hi] = std::minmax(from, to);
        run = QList<int>(lo, hi + 1);
        return finish();
    }
    const int shown = shownCount();
    if (m_anchor >= shown || position >= shown || position < 0)
        return single();
    for (int p = std::min(m_anchor, position); p <= std::max(m_anchor, position); ++p)
        run.append(p);
    finish();
}

void LogConsoleModel::markedChanged(const QList<int> &positions)
{
    for (int p : positions) {
        // Marks may lie above the window or be hidden by the query; such lines have no row to
        // refresh.
        const int row = rowOf(p);
        if (row >= 0)
            emit dataChanged(index(row), index(row), {MarkedRole});
    }
}

void LogConsoleModel::allMarksChanged()
{
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1), {MarkedRole});
}

// Copying

void LogConsoleModel::copyLines(const QList<int> &positions)
{
    QStringList picked;
    picked.reserve(positions.size());
    for (int p : positions) {
        if (p >= 0 && p < m_lines.size())
            picked.append(m_lines.at(p));
    }
    m_lastCopy = m_copier(picked.join(QLatin1Char('\n'))) ? CopyOutcome::Copied : CopyOutcome::Failed;
    emit changed();
    // Each copy clears whatever outcome is on show when its own time is up.
    schedule(copyOutcomeMs, [this] {
        // The timer of an earlier copy may have been first: copies at 0 and 1000 ms are cleared at
        // 1400, and the timer at 2400 finds nothing to do.
        if (m_lastCopy == CopyOutcome::None)
            return;
        m_lastCopy = CopyOutcome::None;
        emit changed();
    });
}

void LogConsoleModel::copyShown()
{
    // Takes the whole match list, not the drawn rows, as hiddenLinesNote() promises.
    if (hasMatchList())
        return copyLines(m_matches);
    QList<int> all(lineCount());
    std::iota(all.begin(), all.end(), 0);
    copyLines(all);
}

void LogConsoleModel::copyMarked()
{
    copyLines(markedPositions());
}

void LogConsoleModel::schedule(int ms, std::function<void()> work)
{
    // The callbacks capture a bare `this`, and a custom delay may still hold them after the model
    // is gone; the QPointer is null by then and the work is skipped.
    QPointer<LogConsoleModel> self(this);
    m_delay(ms, [self, work = std::move(work)] {
        if (self)
            work();
    });
}

// Texts

QString LogConsoleModel::hiddenLinesNote() const
{
    const int hidden = hiddenCount();
    return hidden > 0 ? hiddenLinesNoteFor(hidden, m_query.isEmpty()) : QString();
}

QString LogConsoleModel::noMatchText() const
{
    // An empty log without a query also shows nothing, but gets no such message.
    return shownCount() == 0 && !m_query.isEmpty() ? noMatchTextFor(m_query) : QString();
}

QString LogConsoleModel::caption() const
{
    if (!m_selecting)
        return countCaptionFor(lineCount(), shownCount(), m_query.isEmpty());
    if (m_marked.isEmpty())
        return QStringLiteral("Click lines to mark them · Shift-click for a range");
    return linesWord(m_marked.size()) + QStringLiteral(" marked · Shift-click for a range");
}

QString LogConsoleModel::copyTitle() const
{
    return m_query.isEmpty() ? QStringLiteral("Copy") : QStringLiteral("Copy %1").arg(shownCount());
}

QString LogConsoleModel::markedCopyTitle() const
{
    return QStringLiteral("Copy %1").arg(m_marked.size());
}

QString LogConsoleModel::markedCopyHelp() const
{
    return QStringLiteral("Copies the ") + linesWord(m_marked.size()) + QStringLiteral(" you marked.");
}

QString LogConsoleModel::copySymbol() const
{
    switch (m_lastCopy) {
    case CopyOutcome::Copied:
        return QStringLiteral("checkmark");
    case CopyOutcome::Failed:
        return QStringLiteral("exclamationmark.triangle");
    case CopyOutcome::None:
        break;
    }
    return QStringLiteral("doc.on.doc");
}

QString LogConsoleModel::copyPillTitle(const QString &ownTitle) const
{
    switch (m_lastCopy) {
    case CopyOutcome::Copied:
        return QStringLiteral("Copied");
    case CopyOutcome::Failed:
        return QStringLiteral("Couldn’t copy");
    case CopyOutcome::None:
        break;
    }
    return ownTitle;
}

QString LogConsoleModel::findTooltip() const
{
    return m_finding ? QStringLiteral("Close the search.")
                     : QStringLiteral("Show only the lines that match, and copy those.");
}

QString LogConsoleModel::linesWord(qsizetype count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" line") : QStringLiteral(" lines"));
}

// Gives "120 lines" without a query, "3 of 120 lines" with matches and "No matches — 120 lines"
// with none.
QString LogConsoleModel::countCaptionFor(qsizetype lineCount, qsizetype shown, bool queryEmpty)
{
    if (queryEmpty)
        return linesWord(lineCount);
    if (shown >= 1)
        return QString::number(shown) + QStringLiteral(" of ") + linesWord(lineCount);
    return QStringLiteral("No matches — ") + linesWord(lineCount);
}

QString LogConsoleModel::copyHelpText(qsizetype shown, const QString &query)
{
    if (query.isEmpty())
        return QStringLiteral("Copies all ") + linesWord(shown) + QLatin1Char('.');
    return QStringLiteral("Copies the ") + linesWord(shown) + QStringLiteral(" that match “") + query
        + QStringLiteral("”.");
}

QString LogConsoleModel::hiddenLinesNoteFor(qsizetype hidden, bool queryEmpty)
{
    return QStringLiteral("… %1 earlier %2 aren’t listed — “Copy” takes them too")
        .arg(hidden)
        .arg(queryEmpty ? QStringLiteral("lines") : QStringLiteral("matches"));
}

QString LogConsoleModel::noMatchTextFor(const QString &query)
{
    return QStringLiteral("No line contains “") + query + QStringLiteral("”.");
}

QString LogConsoleModel::latestTitleFor(qsizetype shown, qsizetype lengthWhenLeft)
{
    // Replaced lines can leave fewer entries than were remembered: 40 shown after leaving at 100
    // counts as 0 and reads "Latest".
    const qsizetype fresh = std::max<qsizetype>(0, shown - lengthWhenLeft);
    return fresh >= 1 ? QString::number(fresh) + QStringLiteral(" new") : QStringLiteral("Latest");
}

QString LogConsoleModel::trimmedQuery(const QString &search)
{
    return trimmed(search, TrimSet::Blanks);
}

bool LogConsoleModel::lineMatches(const QString &line, const QString &query)
{
    // A plain substring test, not a pattern. An empty query would match every line, but the model
    // calls this only when there is a query.
    return line.contains(query, Qt::CaseInsensitive);
}
