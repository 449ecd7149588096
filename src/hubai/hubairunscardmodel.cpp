/*
 * Keeps the list of a hub's past AI runs, and the run going on now, ready for QML. The socket's
 * events drive the live run and, when one finishes, a fresh read. load() reads the newest runs and
 * loadMore() reaches further back; both store them through setRuns, which rebuilds the rows. The
 * request texts of a single run are read separately, each under an owner object whose deletion
 * ends the read. Reads wait in coroutines, so guarded pointers and tickets tell afterwards whether
 * an answer still matters.
 */
#include "hubai/hubairunscardmodel.h"

#include "connection/hubapiclient.h"
#include "hubpage/hubpagemodel.h"
#include "hubpage/hubsession.h"

#include <QVariantMap>

#include <functional>

using namespace Qt::StringLiterals;

// ---- the rows -------------------------------------------------------------------------------

void HubAIRunRowsModel::setRows(const QList<Row> &rows)
{
    // The count is taken before and after, so countChanged is sent only when the number of rows
    // differs, not when rows merely change their content. The run id is passed as a row's key.
    const int before = count();
    applyRows(m_rows, rows, [](const Row &row) { return row.runId; });
    if (count() != before)
        emit countChanged();
}

QVariant HubAIRunRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= count())
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case RunIdRole: return row.runId;
    case TitleRole: return row.title;
    case DetailRole: return row.detail;
    case OutcomeRole: return row.outcome;
    case ToneRole: return row.tone;
    case StepsRole: return row.steps;
    case RequestsLabelRole: return row.requestsLabel;
    case IsLastRole: return row.isLast;
    default: return {};
    }
}

QHash<int, QByteArray> HubAIRunRowsModel::roleNames() const
{
    // A new role needs an entry here as well as a case in data(); QML finds roles by these names.
    return {{RunIdRole, "runId"},     {TitleRole, "title"},
            {DetailRole, "detail"},   {OutcomeRole, "outcome"},
            {ToneRole, "tone"},       {StepsRole, "steps"},
            {RequestsLabelRole, "requestsLabel"}, {IsLastRole, "isLast"}};
}

namespace {

// Named locals, not temporaries, go into a co_await expression (GCC 12 destroys those twice).
using RunsRequest = std::function<QCoro::Task<QList<HubAiRun>>(const HubAPIClient &)>;

// Serves both the live run and the finished ones. A missing detail becomes an empty string, so
// every map has the same three keys.
QVariantList stepLines(const QList<HubAiRunStep> &steps)
{
    QVariantList lines;
    lines.reserve(steps.size());
    for (const HubAiRunStep &step : steps) {
        lines.append(QVariantMap{{u"symbol"_s, hubairuns::stepIcon(step.type)},
                                 {u"summary"_s, step.summary},
                                 {u"detail"_s, step.detail.value_or(QString())}});
    }
    return lines;
}

} // namespace

// ---- the card -------------------------------------------------------------------------------

HubAIRunsCardModel::HubAIRunsCardModel(QObject *parent) : QObject(parent), m_rows(new HubAIRunRowsModel(this)) { }

HubAIRunsCardModel::~HubAIRunsCardModel() = default;

HubPageModel *HubAIRunsCardModel::page() const
{
    return m_page;
}

void HubAIRunsCardModel::setPage(HubPageModel *page)
{
    if (m_page == page)
        return;
    // Without this the former page would go on driving this model with its session and info
    // changes.
    if (m_page)
        disconnect(m_page, nullptr, this, nullptr);
    m_page = page;
    if (m_page) {
        connect(m_page, &HubPageModel::sessionChanged, this, &HubAIRunsCardModel::hookSocket);
        // The paging rules come from the page's info, so canLoadMore can change when the info
        // does.
        connect(m_page, &HubPageModel::infoChanged, this, &HubAIRunsCardModel::changed);
    }
    // Runs for a null page too, which drops the old socket connection and clears the live run. No
    // runs are read here; that begins with start().
    hookSocket();
    emit pageChanged();
}

void HubAIRunsCardModel::setOptions(Options options)
{
    // Rows hold finished text, so a new locale or zone means building them again from the runs
    // already held; nothing is requested.
    m_options = std::move(options);
    publishRows();
}

QString HubAIRunsCardModel::title()
{
    return u"What the AI did"_s;
}

QString HubAIRunsCardModel::stepsLabel()
{
    return u"What it looked up"_s;
}

QString HubAIRunsCardModel::roundsFailedText()
{
    return u"Corvel couldn’t read what this run said."_s;
}

QString HubAIRunsCardModel::roundsReadingText()
{
    return u"Reading what it said…"_s;
}

void HubAIRunsCardModel::hookSocket()
{
    // The former connection goes first; hooking the same socket again would otherwise run
    // onAIEvents twice for each change.
    disconnect(m_socketConnection);
    HubSocket *socket = m_page && m_page->session() ? m_page->session()->socket() : nullptr;
    // What the stream holds when the card shows is where it starts, not a finished run.
    m_newestEventKey = socket ? hubairuns::newestEventKey(socket->aiEvents()) : QString();
    if (socket)
        m_socketConnection = connect(socket, &HubSocket::aiEventsChanged, this, &HubAIRunsCardModel::onAIEvents);
    // A run already under way is shown at once, without waiting for the next event. `changed` goes
    // out as well because emptyText depends on the live run.
    const std::optional<hubairuns::LiveRun> live = socket ? hubairuns::liveRun(socket->aiEvents()) : std::nullopt;
    if (live != m_live) {
        m_live = live;
        emit liveChanged();
        emit changed();
    }
}

void HubAIRunsCardModel::onAIEvents()
{
    HubSocket *socket = m_page && m_page->session() ? m_page->session()->socket() : nullptr;
    if (!socket)
        return;
    const QList<HubAiRunEvent> &events = socket->aiEvents();
    std::optional<hubairuns::LiveRun> live = hubairuns::liveRun(events);
    if (live != m_live) {
        m_live = std::move(live);
        emit liveChanged();
        emit changed();
    }
    // This must be asked before the key moves on in the next line: the events are judged against
    // the newest one known at the last look, and with the new key first that point would be lost.
    const bool finished = hubairuns::finishesRun(events, m_newestEventKey);
    m_newestEventKey = hubairuns::newestEventKey(events);
    if (finished) {
        emit reloadStarted();
        load();
    }
}

std::optional<HubAIRunsCapability> HubAIRunsCardModel::paging() const
{
    // No page, no info and no run capability all give nullopt; the helpers in hubairuns take that
    // as it is.
    const std::optional<HubInfo> info = m_page ? m_page->info() : std::nullopt;
    return info ? info->aiRuns : std::nullopt;
}

QString HubAIRunsCardModel::liveTitle() const
{
    return m_live ? hubairuns::liveTitle(m_live->kind, m_live->title) : QString();
}

QVariantList HubAIRunsCardModel::liveSteps() const
{
    return m_live ? stepLines(m_live->steps) : QVariantList();
}

QString HubAIRunsCardModel::emptyText() const
{
    // Any run, past or live, silences this text. A failed read leaves the held runs in place, so
    // its message appears only when there is nothing else to show.
    if (!m_runs.isEmpty() || m_live)
        return {};
    if (!m_loadFailed)
        return u"Nothing yet. Every run this home pays for lands here — working out a device it can’t place, "
               u"writing a rule, answering a question."_s;
    if (m_loadStatus == 404)
        return u"This hub is older than the run log, so there is nothing to show yet."_s;
    return u"Corvel couldn’t read this hub’s run log just now."_s;
}

bool HubAIRunsCardModel::canLoadMore() const
{
    return hubairuns::canLoadMore(!m_runs.isEmpty(), m_reachedEnd, paging(), m_limit);
}

QString HubAIRunsCardModel::moreLabel() const
{
    return m_loadingMore ? u"Reading…"_s : u"Show earlier runs"_s;
}

QCoro::Task<std::optional<HubAPIClient>> HubAIRunsCardModel::client(QObject *context)
{
    // `context` is passed on to awaitClient: the list reads hand in the model, loadRounds its
    // read's owner. Callers must expect nullopt, as there may be no session.
    QPointer<HubSession> session = m_page ? m_page->session() : nullptr;
    if (!session)
        co_return std::nullopt;
    co_return co_await session->awaitClient(context);
}

void HubAIRunsCardModel::start()
{
    load();
}

QCoro::Task<> HubAIRunsCardModel::load()
{
    const QPointer<HubAIRunsCardModel> self(this);
    // A newer read overtakes this one: its answer is the one shown.
    const HubRequestTicket read = m_loads.next();
    const std::optional<HubAPIClient> client = co_await this->client(this);
    // Leaving here changes neither the runs nor m_loadGeneration, and loadMore takes the unchanged
    // number as a read that never ended.
    if (!self || !read.isCurrent() || !client)
        co_return;
    const int cap = runCap();
    // The limit can exceed what one request may ask for: with 120 wanted and a cap of 50, 50 are
    // asked for and the merge below keeps the rest.
    const int ask = std::min(m_limit, cap);
    const RunsRequest request = [ask](const HubAPIClient &c) { return c.aiRuns(ask); };
    const HubFailureWording silent;
    HubRequestResult<QList<HubAiRun>> page = co_await read.run(*client, request, silent);
    if (page.dropped())
        co_return;
    // Counts reads that ended, failed ones included, but not dropped ones.
    ++m_loadGeneration;
    if (page.failed()) {
        m_loadFailed = true;
        m_loadStatus = page.status();
        emit changed();
        co_return;
    }
    m_loadFailed = false;
    m_loadStatus = 0;
    // The list may reach further back than this page, so the page is merged with the held runs
    // instead of replacing them. The limit only grows here: 53 merged runs raise a limit of 50 to
    // 53. m_reachedEnd stays, since the newest page says nothing about the oldest run. Without a
    // merged list the page replaces everything below.
    if (hubairuns::takesCursor(paging()) || m_limit > cap) {
        if (std::optional<QList<HubAiRun>> merged = hubairuns::mergedRuns(*page.value, m_runs)) {
            m_limit = std::max(m_limit, int(merged->size()));
            setRuns(std::move(*merged));
            co_return;
        }
    }
    // A page shorter than asked means the hub has no more: 12 runs for 50 asked is the end,
    // exactly 50 leaves it open.
    m_reachedEnd = page.value->size() < ask;
    setRuns(std::move(*page.value));
}

void HubAIRunsCardModel::showEarlier()
{
    loadMore();
}

QCoro::Task<> HubAIRunsCardModel::loadMore()
{
    // One extension at a time; a second would start from the same cursor or limit.
    if (m_loadingMore)
        co_return;
    const QPointer<HubAIRunsCardModel> self(this);
    m_loadingMore = true;
    emit changed();
    std::optional<HubAPIClient> client;
    const HubRequestTicket read = m_pages.next();
    // A client is fetched only for paging by cursor. If it stays empty, for whatever reason, the
    // branch below raises the limit instead.
    if (hubairuns::takesCursor(paging()) && !m_runs.isEmpty())
        client = co_await this->client(this);
    if (!self)
        co_return;
    // The runs are tested again because a load() may have replaced them during the wait, and
    // constLast() needs a non-empty list.
    if (client && !m_runs.isEmpty()) {
        const int ask = hubairuns::cursorAsk(paging());
        // Copied, as m_runs can be replaced while the request is out. The oldest held run marks
        // where the next page begins.
        const QString cursor = m_runs.constLast().id;
        const RunsRequest request = [ask, cursor](const HubAPIClient &c) { return c.aiRuns(ask, cursor); };
        const HubFailureWording silent;
        HubRequestResult<QList<HubAiRun>> page = co_await read.run(*client, request, silent);
        if (page.dropped())
            co_return;
        if (page.failed()) {
            m_loadFailed = true;
            m_loadStatus = page.status();
        } else {
            m_loadFailed = false;
            m_loadStatus = 0;
            m_reachedEnd = page.value->size() < ask;
            // Joined to the runs held now, not to those held when the request left, so a load()
            // that ended in between is kept.
            QList<HubAiRun> runs = hubairuns::appendedRuns(m_runs, *page.value);
            m_limit = int(runs.size());
            setRuns(std::move(runs));
        }
    } else {
        const int before = m_limit;
        // With a limit of 50, a step of 50 and a cap of 80, the new limit would be 80.
        m_limit = std::min(m_limit + hubairuns::kLimitStep, runCap());
        // Noted before the read so that an unchanged number afterwards shows that no answer came.
        const quint64 generation = m_loadGeneration;
        co_await load();
        if (!self)
            co_return;
        // A read that never ended (no client, or abandoned) leaves the limit where it was asked.
        if (m_loadFailed || generation == m_loadGeneration)
            m_limit = before;
    }
    m_loadingMore = false;
    emit changed();
}

void HubAIRunsCardModel::setRuns(QList<HubAiRun> runs)
{
    // Callers set m_limit and m_reachedEnd before coming here, because publishRows sends `changed`
    // and canLoadMore is then read anew.
    m_runs = std::move(runs);
    publishRows();
}

void HubAIRunsCardModel::publishRows()
{
    QList<HubAIRunRowsModel::Row> rows;
    rows.reserve(m_runs.size());
    for (const HubAiRun &run : std::as_const(m_runs)) {
        // The values are matched to Row by position, so they must follow the order of its fields.
        rows.append({run.id, hubairuns::runTitle(run), hubairuns::detailLine(run, m_options.locale, m_options.zone),
                     hubairuns::outcomeLabel(run), int(hubairuns::outcomeTone(run)), stepLines(run.steps),
                     hubairuns::requestsLabel(run), false});
    }
    // All rows are rebuilt with the mark off, so the former last row loses it when older runs are
    // added. last() must not be called on an empty list.
    if (!rows.isEmpty())
        rows.last().isLast = true;
    m_rows->setRows(rows);
    emit changed();
}

// ---- a run's request texts -------------------------------------------------------------------

void HubAIRunsCardModel::openRounds(const QString &runId)
{
    loadRounds(runId);
}

// Taking the entry out first lets the run be opened again. A finished read has no entry here, so
// its lines stay and show at once next time.
void HubAIRunsCardModel::closeRounds(const QString &runId)
{
    // Abandoned, not failed: deleting the read's owner aborts the request.
    if (QPointer<QObject> owner = m_roundReads.take(runId))
        delete owner.data();
}

int HubAIRunsCardModel::roundsState(const QString &runId) const
{
    // Any run without a result reads as Reading, including one that was never opened.
    if (m_roundsFailed.contains(runId))
        return Failed;
    if (m_rounds.contains(runId))
        return Lines;
    return Reading;
}

QStringList HubAIRunsCardModel::roundsLines(const QString &runId) const
{
    return m_rounds.value(runId);
}

// The id is taken by value: the coroutine outlives the call, and a reference could dangle after
// the first wait.
QCoro::Task<> HubAIRunsCardModel::loadRounds(QString runId)
{
    // One read per run: finished, failed and running ones all return here, so opening a list
    // repeatedly sends nothing more.
    if (m_rounds.contains(runId) || m_roundsFailed.contains(runId) || m_roundReads.contains(runId))
        co_return;
    const QPointer<HubAIRunsCardModel> self(this);
    auto *owner = new QObject(this);
    const QPointer<QObject> read(owner);
    m_roundReads.insert(runId, read);
    // The read belongs to its own owner: closing the list deletes it, which ends the read.
    HubRequestSeries reads(owner);
    const HubRequestTicket ticket = reads.next();
    const std::optional<HubAPIClient> client = co_await this->client(owner);
    if (!self)
        co_return;
    // `self` is tested before this because m_roundReads belongs to the model. `read` turns null
    // when closeRounds deletes the owner, and the comparison rejects an entry that another read
    // has taken over.
    if (!read || m_roundReads.value(runId) != read) {
        co_return; // closed while waiting
    }
    // Neither lines nor a failure are recorded, so opening the run again starts a new read.
    if (!client) {
        m_roundReads.remove(runId);
        delete owner;
        co_return;
    }
    const std::function<QCoro::Task<QList<HubAiExchange>>(const HubAPIClient &)> request
        = [runId](const HubAPIClient &c) { return c.aiRunExchanges(runId); };
    const HubFailureWording silent;
    HubRequestResult<QList<HubAiExchange>> answer = co_await ticket.run(*client, request, silent);
    if (!self || !read || answer.dropped())
        co_return;
    // The entry goes before its owner, so the map never points to a deleted read. `answer` is a
    // local value and outlasts the owner.
    m_roundReads.remove(runId);
    delete owner;
    // A run without exchanges is still inserted, and so counts as Lines rather than as still being
    // read.
    if (answer.failed())
        m_roundsFailed.insert(runId);
    else
        m_rounds.insert(runId, hubairuns::shownLines(hubairuns::exchangeLines(*answer.value, m_options.locale, m_options.zone)));
    // Raised before the signal, so whoever reacts to roundsChanged already sees the new number and
    // the stored result.
    ++m_roundsRevision;
    emit roundsChanged();
}
