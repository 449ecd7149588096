#pragma once

// The rows of the traffic inspector's list: the newest `rowCap` of the frames the inspector shows
// (filtered and searched), oldest at the top, identified by frame id, with which rows are open,
// whether the list follows the newest frame, the "Latest"/"N new" pill, and the copy actions with
// their marks.
//
// Frames arrive as batches (appendBatch): the rows that fall out of the window leave at the top
// and the new ones are inserted at the bottom, so a view keeps its delegates and scroll position;
// any other change of the list (another filter or search, a Clear, a restored journal) goes
// through setFrames as a keyed change. Neither resets the model.
//
// "N new" is the growth of the list's length since the bottom went out of view, not a count of
// arrivals: it does not grow while the list holds the socket's cap of frames, and another filter,
// a search or a Clear move it with the list's length ("Latest" while it is 0 or less).

#include "connection/keyedrowsmodel.h"
#include "hubtabs/framepacer.h"
#include "records/stream.h"

#include <QHash>
#include <QList>
#include <QQuickWindow>
#include <QSet>
#include <QString>
#include <QTimeZone>
#include <QtQml/qqml.h>

#include <functional>

// For QML lint: the hub tabs hand their rows out as item models.
struct ItemModelForeignForHubTabs
{
    Q_GADGET
    QML_FOREIGN(QAbstractItemModel)
    QML_ANONYMOUS
};

class MqttStreamModel : public KeyedRowsModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The inspector's list comes from HubMqttTabModel.")

    Q_PROPERTY(int frameCount READ frameCount NOTIFY framesChanged)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY framesChanged)
    Q_PROPERTY(bool isFollowing READ isFollowing NOTIFY followingChanged)
    Q_PROPERTY(qint64 newCount READ newCount NOTIFY followingChanged)
    Q_PROPERTY(QString latestTitle READ latestTitle NOTIFY followingChanged)
    Q_PROPERTY(CopyOutcome lastCopy READ lastCopy NOTIFY copyChanged)
    Q_PROPERTY(QString copyTitle READ copyTitle NOTIFY copyChanged)
    Q_PROPERTY(QString copySymbol READ copySymbol NOTIFY copyChanged)
    Q_PROPERTY(QString emptyText READ emptyText CONSTANT)
    Q_PROPERTY(QString copyTopicTitle READ copyTopicTitle CONSTANT)
    Q_PROPERTY(QString retainedLabel READ retainedLabel CONSTANT)
    Q_PROPERTY(QString listLabel READ listLabel CONSTANT)
    Q_PROPERTY(int lineChars READ lineChars WRITE setLineChars NOTIFY lineCharsChanged)
    Q_PROPERTY(int rowsInView READ rowsInView WRITE setRowsInView NOTIFY rowsInViewChanged)
    Q_PROPERTY(QQuickWindow *pacingWindow READ pacingWindow WRITE setPacingWindow NOTIFY pacingWindowChanged)

public:
    enum Role {
        FrameIDRole = Qt::UserRole + 1,
        TimeRole,
        TopicRole,
        OutgoingRole,
        SummaryRole,
        RetainedRole,
        TruncatedRole,
        ExpandedRole,
        CopyLabelRole,     // the row's copy button and menu item at rest
        RowCopyRole,       // CopyOutcome of the row's last copy click
        RowCopyTitleRole,  // the row's copy button: its resting label or its mark
        RowCopySymbolRole,
        LinesRole,         // an open row's payload lines, at most the first 40
        MoreLinesNoteRole, // an open row's note on the lines not drawn; empty when all are
        TruncationNoteRole, // an open, truncated row's note; empty otherwise
        SummaryLineRole     // the summary as the header's one line draws it (lineChars)
    };
    Q_ENUM(Role)
    enum class CopyOutcome { None, Copied, Failed };
    Q_ENUM(CopyOutcome)

    static constexpr int rowCap = 800;
    // The most characters of a summary a header lays out: more than the widest window shows of
    // the elided line, and far fewer than a raw payload of kilobytes, which would be laid out
    // whole for every row a busy stream brings into view.
    static constexpr int summaryLineCap = 1000;
    static constexpr int copyMarkMs = 1400;

    // The most characters a header's line can show, which the view works out from its width and
    // its fixed-width font (summaryLineCap at most): the summary line is cut there, so a row lays
    // out no more of it than it can draw. The view asks for a character or two more than fit,
    // so a summary that does not fit is still elided where it was.
    int lineChars() const { return m_lineChars; }
    void setLineChars(int chars);

    // The most rows a view shows at once (0 until a view says). A batch that arrives makes the
    // summaries of that many of its newest rows at once, between frames, so that the frame that
    // shows them only reads them. When a batch replaces every row held, the oldest rows get
    // theirs too: a list view that loses every row it shows lays out rows from the top of the
    // list before it moves to the end.
    int rowsInView() const { return m_rowsInView; }
    void setRowsInView(int rows);

    // The window that shows the list, while it does (none otherwise): batches for the list are
    // published between two of its frames (see FramePacer), so that a frame does not wait for one.
    QQuickWindow *pacingWindow() const { return m_pacer->window(); }
    void setPacingWindow(QQuickWindow *window);
    FramePacer *pacer() const { return m_pacer; }

    // Runs `work` on the main thread after `ms` milliseconds (tests hand in a manual clock).
    using Delay = std::function<void(int ms, std::function<void()> work)>;
    // Puts a text on the clipboard and says whether the clipboard took it.
    using Copier = std::function<bool(const QString &)>;

    explicit MqttStreamModel(QObject *parent = nullptr);
    void setDelay(Delay delay) { m_delay = std::move(delay); }
    void setCopier(Copier copier) { m_copier = std::move(copier); }

    // Every frame shown, oldest first (the rows are the newest `rowCap` of them).
    const QList<HubMqttFrame> &frames() const { return m_frames; }
    int frameCount() const { return int(m_frames.size()); }
    bool isEmpty() const { return m_frames.isEmpty(); }
    // The rows' frames, oldest first.
    const QList<HubMqttFrame> &rows() const { return m_rows; }

    // New frames: the first `dropped` frames leave the list and `appended` join its end.
    void appendBatch(qsizetype dropped, QList<HubMqttFrame> appended);
    // Any other change: the list becomes `frames`.
    void setFrames(const QList<HubMqttFrame> &frames);

    // Following and the pill.
    bool isFollowing() const { return m_following; }
    qint64 newCount() const;
    QString latestTitle() const;
    // The view reports whether the bottom of the list is in view.
    Q_INVOKABLE void updateFollowing(bool atBottom);
    // The pill: follow again and bring the bottom into view with an animation.
    Q_INVOKABLE void jumpToLatest();

    // Open rows, by frame id; ids stay while their frames are filtered out.
    Q_INVOKABLE void toggleExpanded(const QString &id);
    Q_INVOKABLE bool isExpanded(const QString &id) const { return m_expanded.contains(id); }

    // Copy every frame shown as "at topic payload" lines, with a mark for 1.4 s.
    Q_INVOKABLE void copyAll();
    CopyOutcome lastCopy() const { return m_lastCopy; }
    QString copyTitle() const;
    QString copySymbol() const;
    // A row's copy button: its payload as the hub sent it, with the row's own mark for 1.4 s
    // after each click.
    Q_INVOKABLE void copyPayload(const QString &id);
    CopyOutcome rowCopy(const QString &id) const { return m_rowCopies.value(id, CopyOutcome::None); }
    // The context menu's items: no mark.
    Q_INVOKABLE void copyTopicQuietly(const QString &id);
    Q_INVOKABLE void copyPayloadQuietly(const QString &id);

    QString emptyText() const;
    QString copyTopicTitle() const;
    QString retainedLabel() const;
    QString listLabel() const;
    // A copy button's glyph for an outcome; its title is `resting` without one.
    static QString copyTitleFor(CopyOutcome outcome, const QString &resting);
    static QString copySymbolFor(CopyOutcome outcome);

    int count() const override { return int(m_rows.size()); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The row of a frame id, or -1.
    int rowOf(const QString &id) const;

signals:
    void framesChanged();
    void followingChanged();
    void copyChanged();
    void lineCharsChanged();
    void rowsInViewChanged();
    void pacingWindowChanged();
    // The view scrolls to the bottom now and once more shortly after, while following.
    void scrollToEndRequested();
    // The view scrolls to the bottom with an animation.
    void jumpRequested();

private:
    void syncWindow();
    void lengthChanged(qsizetype before);
    void schedule(int ms, std::function<void()> work);
    const HubMqttFrame *frameOf(const QString &id) const;
    void rowChanged(const QString &id, const QList<int> &roles);
    QString summaryOf(const HubMqttFrame &f) const;
    void prepareSummaries(qsizetype from, qsizetype to) const;

    QList<HubMqttFrame> m_frames;
    QList<HubMqttFrame> m_rows;
    mutable QHash<QString, QString> m_summaries; // per frame id, for the rows held
    // The computer's time zone for the rows' times, looked up once per change of the list, not
    // for every row (each lookup reads the file system).
    QTimeZone m_zone = QTimeZone::systemTimeZone();
    QSet<QString> m_expanded;
    int m_lineChars = summaryLineCap;
    int m_rowsInView = 0;
    bool m_following = true;
    qint64 m_countWhenLeft = 0; // the list's length when the bottom went out of view
    CopyOutcome m_lastCopy = CopyOutcome::None;
    QHash<QString, CopyOutcome> m_rowCopies;
    Delay m_delay;
    Copier m_copier;
    FramePacer *m_pacer;
};
