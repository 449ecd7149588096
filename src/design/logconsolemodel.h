#pragma once

#include <QAbstractListModel>
#include <QSet>
#include <QStringList>
#include <QtQml/qqml.h>

#include <functional>

// Lets QML lint see the base class of the module's list models (Qt 6.4 registers none).
struct DesignItemModelForeign
{
    Q_GADGET
    QML_FOREIGN(QAbstractItemModel)
    QML_ANONYMOUS
};

// Everything a log console knows and decides: its lines, the find query and its matches, the
// rows it draws, whether it follows the newest line, the marks, and the copy with its outcome.
// LogConsole lays it out; every rule and text lives here.
//
// Lines are kept as a list of rows, never as one text. The console draws at most the last
// `windowSize` lines of what it shows (all lines, or those that match the query); rows are those
// drawn positions, oldest first, and change by row inserts and removes, so a burst of new lines
// costs only the new lines: they are matched against the query alone and inserted at the end,
// while as many rows leave at the top. Positions always index `lines` (0 is the first line).
//
// Marks are positions too. They stay while new lines only extend the old list; any other change
// of the lines clears the marks and the anchor, so a copy of marked lines never takes lines
// other than those the user marked.
class LogConsoleModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT

    // The caller's inputs.
    Q_PROPERTY(QStringList lines READ lines WRITE setLines NOTIFY linesChanged)
    Q_PROPERTY(bool excerptable READ excerptable WRITE setExcerptable NOTIFY changed)
    Q_PROPERTY(bool selectable READ selectable WRITE setSelectable NOTIFY changed)

    // The console's own state.
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY changed)
    Q_PROPERTY(QString query READ query NOTIFY changed)
    Q_PROPERTY(bool isFinding READ isFinding NOTIFY changed)
    Q_PROPERTY(bool findFocused READ findFocused WRITE setFindFocused NOTIFY findFocusedChanged)
    Q_PROPERTY(bool isSelecting READ isSelecting NOTIFY changed)
    Q_PROPERTY(int markedCount READ markedCount NOTIFY changed)
    Q_PROPERTY(int anchor READ anchor NOTIFY changed)
    Q_PROPERTY(int hovered READ hovered WRITE setHovered NOTIFY hoveredChanged)
    Q_PROPERTY(bool isFollowing READ isFollowing NOTIFY changed)
    Q_PROPERTY(int lengthWhenLeft READ lengthWhenLeft NOTIFY changed)
    Q_PROPERTY(CopyOutcome lastCopy READ lastCopy NOTIFY changed)

    // Derived for the view.
    Q_PROPERTY(int lineCount READ lineCount NOTIFY changed)
    Q_PROPERTY(int shownCount READ shownCount NOTIFY changed)
    Q_PROPERTY(int hiddenCount READ hiddenCount NOTIFY changed)
    Q_PROPERTY(QString hiddenLinesNote READ hiddenLinesNote NOTIFY changed)
    Q_PROPERTY(QString noMatchText READ noMatchText NOTIFY changed)
    Q_PROPERTY(bool stripShown READ stripShown NOTIFY changed)
    Q_PROPERTY(QString caption READ caption NOTIFY changed)
    Q_PROPERTY(bool showsSelect READ showsSelect NOTIFY changed)
    Q_PROPERTY(bool showsCopy READ showsCopy NOTIFY changed)
    Q_PROPERTY(QString copyTitle READ copyTitle NOTIFY changed)
    Q_PROPERTY(QString copyHelp READ copyHelp NOTIFY changed)
    Q_PROPERTY(bool showsMarkedCopy READ showsMarkedCopy NOTIFY changed)
    Q_PROPERTY(QString markedCopyTitle READ markedCopyTitle NOTIFY changed)
    Q_PROPERTY(QString markedCopyHelp READ markedCopyHelp NOTIFY changed)
    Q_PROPERTY(QString copySymbol READ copySymbol NOTIFY changed)
    Q_PROPERTY(QString findTooltip READ findTooltip NOTIFY changed)
    Q_PROPERTY(QString latestTitle READ latestTitle NOTIFY changed)

    // Fixed texts.
    Q_PROPERTY(QString findPrompt READ findPrompt CONSTANT)
    Q_PROPERTY(QString closeSearchLabel READ closeSearchLabel CONSTANT)
    Q_PROPERTY(QString selectTitle READ selectTitle CONSTANT)
    Q_PROPERTY(QString selectHelp READ selectHelp CONSTANT)
    Q_PROPERTY(QString doneTitle READ doneTitle CONSTANT)
    Q_PROPERTY(QString doneHelp READ doneHelp CONSTANT)
    Q_PROPERTY(QString refreshTitle READ refreshTitle CONSTANT)

public:
    enum Role { LineRole = Qt::UserRole + 1, PositionRole, MarkedRole };
    enum class CopyOutcome { None, Copied, Failed };
    Q_ENUM(CopyOutcome)

    static constexpr int windowSize = 2000;
    static constexpr int copyOutcomeMs = 1400;
    static constexpr int findFocusDelayMs = 120;

    // Runs `work` on the main thread after `ms` milliseconds (tests hand in a manual clock).
    using Delay = std::function<void(int ms, std::function<void()> work)>;
    // Puts a text on the clipboard and says whether that worked.
    using Copier = std::function<bool(const QString &)>;

    explicit LogConsoleModel(QObject *parent = nullptr);
    void setDelay(Delay delay) { m_delay = std::move(delay); }
    void setCopier(Copier copier) { m_copier = std::move(copier); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QStringList &lines() const { return m_lines; }
    // Replaces the lines. A list that starts with the old one is taken as an append.
    void setLines(const QStringList &lines);
    Q_INVOKABLE void appendLines(const QStringList &lines);
    Q_INVOKABLE void appendLine(const QString &line) { appendLines({line}); }

    bool excerptable() const { return m_excerptable; }
    void setExcerptable(bool excerptable);
    bool selectable() const { return m_selectable; }
    void setSelectable(bool selectable);

    QString search() const { return m_search; }
    void setSearch(const QString &search);
    QString query() const { return m_query; }
    bool isFinding() const { return m_finding; }
    bool findFocused() const { return m_findFocused; }
    void setFindFocused(bool focused);
    bool isSelecting() const { return m_selecting; }
    int markedCount() const { return int(m_marked.size()); }
    bool isMarked(int position) const { return m_marked.contains(position); }
    QList<int> markedPositions() const; // ascending
    int anchor() const { return m_anchor; } // -1: none
    int hovered() const { return m_hovered; } // -1: none
    void setHovered(int position);
    bool isFollowing() const { return m_following; }
    int lengthWhenLeft() const { return m_lengthWhenLeft; }
    CopyOutcome lastCopy() const { return m_lastCopy; }

    int lineCount() const { return int(m_lines.size()); }
    bool hasMatchList() const { return !m_query.isEmpty(); }
    const QList<int> &matches() const { return m_matches; }
    int shownCount() const { return hasMatchList() ? int(m_matches.size()) : lineCount(); }
    // The positions that have rows, in row order.
    QList<int> drawnPositions() const;
    int hiddenCount() const { return shownCount() - rowCount(); }
    QString hiddenLinesNote() const;
    QString noMatchText() const;
    bool stripShown() const { return m_excerptable && (m_finding || m_selecting); }
    QString caption() const;
    bool showsSelect() const { return !m_selecting && m_excerptable && m_selectable; }
    bool showsCopy() const { return !m_selecting && shownCount() >= 1; }
    QString copyTitle() const;
    QString copyHelp() const { return copyHelpText(shownCount(), m_query); }
    bool showsMarkedCopy() const { return m_selecting && !m_marked.isEmpty(); }
    QString markedCopyTitle() const;
    QString markedCopyHelp() const;
    QString copySymbol() const;
    QString findTooltip() const;
    QString latestTitle() const { return latestTitleFor(shownCount(), m_lengthWhenLeft); }

    // The label of a Copy pill: its own title, or the outcome while one is on show.
    Q_INVOKABLE QString copyPillTitle(const QString &ownTitle) const;

    // Following the newest line. `atBottom`: the end of the content is less than 28 pixels
    // below the visible area.
    Q_INVOKABLE void updateFollowing(bool atBottom);
    Q_INVOKABLE void jumpToLatest();

    Q_INVOKABLE void openFind();
    Q_INVOKABLE void closeSearch();
    Q_INVOKABLE void startMarking();
    Q_INVOKABLE void stopMarking();
    Q_INVOKABLE void clickLine(int position, bool shift = false);
    Q_INVOKABLE void markRun(int position);

    // Copies the lines at `positions` (in that order; positions past the end are skipped).
    void copyLines(const QList<int> &positions);
    // Every shown line, also those beyond the drawn window.
    Q_INVOKABLE void copyShown();
    // The marked lines in line order.
    Q_INVOKABLE void copyMarked();

    // Texts, stated once.
    static QString linesWord(qsizetype count); // "1 line", "2 lines"
    static QString countCaptionFor(qsizetype lineCount, qsizetype shown, bool queryEmpty);
    static QString copyHelpText(qsizetype shown, const QString &query);
    static QString hiddenLinesNoteFor(qsizetype hidden, bool queryEmpty);
    static QString noMatchTextFor(const QString &query);
    static QString latestTitleFor(qsizetype shown, qsizetype lengthWhenLeft);
    // `search` without spaces of any kind and tabs at either end (line breaks stay).
    static QString trimmedQuery(const QString &search);
    static bool lineMatches(const QString &line, const QString &query);

    static QString findPrompt() { return QStringLiteral("Find in the log"); }
    static QString closeSearchLabel() { return QStringLiteral("Close the search"); }
    static QString selectTitle() { return QStringLiteral("Select"); }
    static QString selectHelp()
    {
        return QStringLiteral("Click lines to mark them, Shift-click for a run, then copy just those.");
    }
    static QString doneTitle() { return QStringLiteral("Done"); }
    static QString doneHelp() { return QStringLiteral("Stop marking lines and go back to selecting text."); }
    static QString refreshTitle() { return QStringLiteral("Refresh"); }

signals:
    void linesChanged();
    void changed();
    void findFocusedChanged();
    void hoveredChanged();
    // The view scrolls to the end at once (and again a moment later, if still following).
    void scrollToEndRequested();
    // The view scrolls to the end with the standard motion.
    void jumpRequested();

private:
    int shownAt(int index) const { return hasMatchList() ? m_matches.at(index) : index; }
    int rowOf(int position) const; // -1 when not drawn
    void rebuild(const std::function<void()> &change);
    void slideWindow();
    void markedChanged(const QList<int> &positions);
    void allMarksChanged();
    void shownCountMayHaveChanged(int before);
    void schedule(int ms, std::function<void()> work);

    QStringList m_lines;
    QList<int> m_matches;
    bool m_excerptable = false;
    bool m_selectable = false;
    QString m_search;
    QString m_query;
    bool m_finding = false;
    bool m_findFocused = false;
    bool m_selecting = false;
    QSet<int> m_marked;
    int m_anchor = -1;
    int m_hovered = -1;
    bool m_following = true;
    int m_lengthWhenLeft = 0;
    CopyOutcome m_lastCopy = CopyOutcome::None;
    // Rows are the shown entries [m_rowsBegin, m_rowsEnd).
    int m_rowsBegin = 0;
    int m_rowsEnd = 0;
    Delay m_delay;
    Copier m_copier;
};
