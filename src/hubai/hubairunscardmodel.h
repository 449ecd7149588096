#pragma once

// HubAIRunsCardModel: the AI tab's run log, "What the AI did". It lists the hub's AI runs newest
// first, pages back through older ones, shows the run in progress from the page's event stream
// and opens, per run, its steps and the text of the requests it sent to the provider.
//
// The card is made afresh each time the AI tab shows and starts with one read of the newest runs
// (start()). Older runs come a cursor page at a time when the hub takes a cursor, otherwise by
// asking again for 24 more up to the hub's limit; a failed growth puts the limit back. A run that
// finishes on the stream reloads the first page, which merges with the pages read earlier so a
// paged-back list keeps them. The reload is keyed on the newest event's run and phase, not on the
// number of events: the stream keeps only the newest 200, after which that number stops moving.
// A newer read of the first page overtakes an older one, whose answer is then dropped, so a slow
// read never puts an older list over the one a later read brought.
//
// A run's request texts are read only when its list is opened, once per run; they are what people
// typed or said, so they stay in this model, are never logged and are shown as plain text, cut to
// what a console can show. A list closed while its read is outstanding abandons the read (it is
// not a failure): the next opening reads again. A read that failed is not retried while the card
// lives.
//
// Failures: only a 404 says the hub is older than the run log; any other failure with nothing
// listed says the log could not be read just now.
//
// Main thread only. Every coroutine checks after each wait that the model is still there.

#include "connection/keyedrowsmodel.h"
#include "hubai/hubairunsrules.h"
#include "hubpage/hubread.h"

#include <QHash>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTimeZone>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

class HubPageModel;
class HubAPIClient;
Q_MOC_INCLUDE("hubpage/hubpagemodel.h")

// The listed runs as rows, keyed by run id, so opened disclosures survive a reload.
class HubAIRunRowsModel : public KeyedRowsModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The run log's rows come from HubAIRunsCardModel.")
public:
    enum Role {
        RunIdRole = Qt::UserRole + 1,
        TitleRole,
        DetailRole,
        OutcomeRole,
        ToneRole,          // a StatusBadgeTone
        StepsRole,         // [{symbol, summary, detail}], oldest first
        RequestsLabelRole, // empty: the run kept no requests
        IsLastRole,        // no divider below
    };
    Q_ENUM(Role)

    struct Row
    {
        QString runId;
        QString title;
        QString detail;
        QString outcome;
        int tone = 0;
        QVariantList steps;
        QString requestsLabel;
        bool isLast = false;
        friend bool operator==(const Row &, const Row &) = default;
    };

    using KeyedRowsModel::KeyedRowsModel;
    void setRows(const QList<Row> &rows);
    const QList<Row> &rows() const { return m_rows; }

    int count() const override { return int(m_rows.size()); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<Row> m_rows;
};

class HubAIRunsCardModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(HubPageModel *page READ page WRITE setPage NOTIFY pageChanged)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString stepsLabel READ stepsLabel CONSTANT)
    Q_PROPERTY(QString roundsFailedText READ roundsFailedText CONSTANT)
    Q_PROPERTY(QString roundsReadingText READ roundsReadingText CONSTANT)
    Q_PROPERTY(HubAIRunRowsModel *rows READ rows CONSTANT)
    // The run in progress.
    Q_PROPERTY(bool hasLiveRun READ hasLiveRun NOTIFY liveChanged)
    Q_PROPERTY(QString liveTitle READ liveTitle NOTIFY liveChanged)
    Q_PROPERTY(QVariantList liveSteps READ liveSteps NOTIFY liveChanged)
    // The line shown when nothing is listed and nothing runs; empty otherwise.
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    Q_PROPERTY(bool canLoadMore READ canLoadMore NOTIFY changed)
    Q_PROPERTY(bool isLoadingMore READ isLoadingMore NOTIFY changed)
    Q_PROPERTY(QString moreLabel READ moreLabel NOTIFY changed)
    // Moves whenever a run's request texts arrive or fail, for bindings on roundsState/Lines.
    Q_PROPERTY(int roundsRevision READ roundsRevision NOTIFY roundsChanged)

public:
    // What an opened request list shows.
    enum RoundsState { Reading, Lines, Failed };
    Q_ENUM(RoundsState)

    struct Options
    {
        QLocale locale = QLocale::system();
        QTimeZone zone = QTimeZone::systemTimeZone();
    };

    explicit HubAIRunsCardModel(QObject *parent = nullptr);
    ~HubAIRunsCardModel() override;

    HubPageModel *page() const;
    void setPage(HubPageModel *page);
    void setOptions(Options options);

    static QString title();
    static QString stepsLabel();
    static QString roundsFailedText();
    static QString roundsReadingText();
    HubAIRunRowsModel *rows() const { return m_rows; }
    bool hasLiveRun() const { return m_live.has_value(); }
    QString liveTitle() const;
    QVariantList liveSteps() const;
    QString emptyText() const;
    bool canLoadMore() const;
    bool isLoadingMore() const { return m_loadingMore; }
    QString moreLabel() const;
    int roundsRevision() const { return m_roundsRevision; }

    // The state behind the rows.
    const QList<HubAiRun> &runs() const { return m_runs; }
    int limit() const { return m_limit; }
    bool reachedEnd() const { return m_reachedEnd; }
    bool loadFailed() const { return m_loadFailed; }
    const std::optional<hubairuns::LiveRun> &liveRun() const { return m_live; }
    std::optional<HubAIRunsCapability> paging() const;
    int runCap() const { return hubairuns::runCap(paging()); }

    // The first read when the card shows.
    Q_INVOKABLE void start();
    // "Show earlier runs".
    Q_INVOKABLE void showEarlier();
    // A run's request list put on screen, and taken off it.
    Q_INVOKABLE void openRounds(const QString &runId);
    Q_INVOKABLE void closeRounds(const QString &runId);
    Q_INVOKABLE int roundsState(const QString &runId) const;
    Q_INVOKABLE QStringList roundsLines(const QString &runId) const;

    // Reads the newest runs (a reload keeps the pages read since by merging). Tests await it.
    QCoro::Task<> load();
    // Reads older runs: by cursor, or by a larger first page.
    QCoro::Task<> loadMore();
    // Reads one run's request texts, once.
    QCoro::Task<> loadRounds(QString runId);
    bool isReadingRounds(const QString &runId) const { return m_roundReads.contains(runId); }

signals:
    void pageChanged();
    void changed();
    void liveChanged();
    void roundsChanged();
    // A finished run on the stream started a reload.
    void reloadStarted();

private:
    // The session's client; the wait ends (none) when `context` goes.
    QCoro::Task<std::optional<HubAPIClient>> client(QObject *context);
    void hookSocket();
    void onAIEvents();
    void setRuns(QList<HubAiRun> runs);
    void publishRows();

    QPointer<HubPageModel> m_page;
    QMetaObject::Connection m_socketConnection;
    Options m_options;
    HubAIRunRowsModel *m_rows;

    QList<HubAiRun> m_runs;
    int m_limit = hubairuns::kInitialLimit;
    bool m_reachedEnd = false;
    bool m_loadingMore = false;
    bool m_loadFailed = false;
    int m_loadStatus = 0; // the HTTP status of the last failed read, 0 for none or no status
    quint64 m_loadGeneration = 0;
    HubRequestSeries m_loads{this}; // the newest runs: a newer read overtakes an older one
    HubRequestSeries m_pages{this}; // older runs by cursor

    std::optional<hubairuns::LiveRun> m_live;
    QString m_newestEventKey;

    QHash<QString, QStringList> m_rounds;
    QSet<QString> m_roundsFailed;
    QHash<QString, QPointer<QObject>> m_roundReads; // a read's owner; deleting it abandons the read
    int m_roundsRevision = 0;
};
