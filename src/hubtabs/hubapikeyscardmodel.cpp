/*
 * Drives the API keys card: two lists of keys, a form for a new one, the panel that shows a fresh
 * secret, and renewing and revoking. The page supplies the viewer's rights and the request object,
 * and a signal from either leads to one rebuild that recomputes all rows. Once the card has
 * appeared, a loop reloads the keys at an interval for as long as the same request object is in
 * use. Requests are coroutines that hold the card weakly and check it again after each wait. Views
 * learn of news through changed for the card and formChanged for the form.
 */
#include "hubtabs/hubapikeyscardmodel.h"

#include "design/pasteboard.h"
#include "hubpage/hubgates.h"
#include "hubpage/hubpagemodel.h"
#include "platform/sleepfor.h"
#include "records/text.h"

#include <QTimer>
#include <QUrl>

using namespace Qt::StringLiterals;

// The form keeps its expiry as a plain int and draft() casts it to the rules' enum, so both enums
// must keep equal values.
static_assert(int(apikeyrules::Expiry::Day) == HubApiKeysCardModel::Day
              && int(apikeyrules::Expiry::Month) == HubApiKeysCardModel::Month
              && int(apikeyrules::Expiry::Year) == HubApiKeysCardModel::Year
              && int(apikeyrules::Expiry::Never) == HubApiKeysCardModel::Never);

// ---- HubApiKeyRowsModel ---------------------------------------------------------------------------

void HubApiKeyRowsModel::setRows(const QList<Row> &rows)
{
    const int before = count();
    // The lambda gives a row's identity, the key's id, so a key whose texts changed still counts
    // as the same row.
    applyRows(m_rows, rows, [](const Row &r) { return r.key.id; });
    if (before != count())
        emit countChanged();
}

QVariant HubApiKeyRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case KeyIDRole:
        return row.key.id;
    case NameRole:
        return row.key.name;
    case HintRole:
        return row.key.hint.value_or(QString());
    case ActiveRole:
        return row.key.isActive();
    case BadgeTextRole:
        return row.badge ? row.badge->text : QString();
    case BadgeToneRole:
        // A key without a badge still reports a tone, so this role yields an int for every valid
        // row.
        return row.badge ? int(row.badge->tone) : int(apikeyrules::BadgeTone::Neutral);
    case AccessLineRole:
        return row.accessLine;
    case DatesLineRole:
        return row.datesLine;
    case NoteRole:
        return row.note;
    case RefusalLineRole:
        return row.refusalLine;
    case ShowsRenewRole:
        return row.actions.renew;
    case ShowsRevokeRole:
        return row.actions.revoke;
    default:
        return {};
    }
}

QHash<int, QByteArray> HubApiKeyRowsModel::roleNames() const
{
    return {{KeyIDRole, "keyId"},           {NameRole, "name"},           {HintRole, "hint"},
            {ActiveRole, "active"},         {BadgeTextRole, "badgeText"}, {BadgeToneRole, "badgeTone"},
            {AccessLineRole, "accessLine"}, {DatesLineRole, "datesLine"}, {NoteRole, "note"},
            {RefusalLineRole, "refusalLine"}, {ShowsRenewRole, "showsRenew"}, {ShowsRevokeRole, "showsRevoke"}};
}

// ---- HubApiKeysCardModel --------------------------------------------------------------------------

HubApiKeysCardModel::HubApiKeysCardModel(QObject *parent)
    : QObject(parent), m_mine(new HubApiKeyRowsModel(this)), m_others(new HubApiKeyRowsModel(this))
{
}

HubApiKeysCardModel::~HubApiKeysCardModel()
{
    // The secret goes with the card; this copy is overwritten before its memory is handed back
    // (copies handed out, say to the clipboard, are their holders').
    if (m_created)
        m_created->secret.fill(u'\0');
}

void HubApiKeysCardModel::setOptions(Options options)
{
    m_options = std::move(options);
    rebuild();
}

void HubApiKeysCardModel::setPage(HubPageModel *page)
{
    if (page == m_page)
        return;
    // The old page and its request object may live on, and without these disconnects their signals
    // would go on rebuilding a card that shows another page.
    if (m_page)
        disconnect(m_page, nullptr, this, nullptr);
    if (m_requests)
        disconnect(m_requests, nullptr, this, nullptr);
    m_page = page;
    // Can be null, for instance without a page; the code that uses it checks for that first.
    m_requests = HubApiKeyRequests::of(page);
    if (m_page) {
        connect(m_page, &HubPageModel::gatesChanged, this, &HubApiKeysCardModel::rebuild);
        connect(m_page, &HubPageModel::membersChanged, this, &HubApiKeysCardModel::rebuild);
        connect(m_page, &HubPageModel::infoChanged, this, &HubApiKeysCardModel::rebuild);
    }
    if (m_requests)
        connect(m_requests, &HubApiKeyRequests::apiKeysChanged, this, &HubApiKeysCardModel::rebuild);
    // Runs before pageChanged so that listeners to that signal already find the new page's rows.
    rebuild();
    emit pageChanged();
    // A loop started for the previous request object ends by itself when it sees that m_requests
    // differs, so the new page needs its own.
    if (m_appeared)
        refreshLoop();
}

apikeyrules::Viewer HubApiKeysCardModel::viewer() const
{
    apikeyrules::Viewer viewer;
    // Without a page the default viewer is returned as it is. Nothing is cached, so each call
    // reflects the page's present rights.
    if (!m_page)
        return viewer;
    viewer.canCreate = m_page->holds(u"hub.apikeys"_s);
    viewer.canRevokeOthers = m_page->holds(u"member.remove"_s);
    viewer.isOwner = m_page->isOwner();
    for (const HubMember &member : m_page->members()) {
        if (member.isOwner())
            viewer.ownerMemberIDs.insert(member.id);
    }
    return viewer;
}

QStringList HubApiKeysCardModel::grantable() const
{
    const std::optional<HubInfo> info = m_page ? m_page->info() : std::nullopt;
    // Missing hub info, a missing API key section and a missing list all come out as an empty
    // list, and then the form offers no extras.
    if (!info || !info->apiKeys)
        return {};
    return info->apiKeys->grantable.value_or(QStringList());
}

QString HubApiKeysCardModel::hubURL() const
{
    if (!m_page)
        return {};
    const KnownHub hub = m_page->hub();
    const QUrl url(u"http://"_s + hub.host + u":"_s + QString::number(hub.port), QUrl::StrictMode);
    // Strict parsing turns a malformed host into an invalid URL, which is reported as an empty
    // string.
    if (!url.isValid() || url.host().isEmpty())
        return {};
    return url.toString();
}

QList<HubPermission> HubApiKeysCardModel::catalog() const
{
    return m_page ? m_page->permissionCatalog() : QList<HubPermission>();
}

apikeyrules::Moment HubApiKeysCardModel::moment() const
{
    // The clock, when one is set in the options, replaces the system's UTC time.
    return {m_options.clock ? m_options.clock() : QDateTime::currentDateTimeUtc(), m_options.locale, m_options.zone};
}

QString HubApiKeysCardModel::requestsError() const
{
    return m_requests ? m_requests->apiKeysError() : QString();
}

std::optional<HubApiKey> HubApiKeysCardModel::keyOf(const QString &id) const
{
    const std::optional<QList<HubApiKey>> keys = m_requests ? m_requests->apiKeys() : std::nullopt;
    // No loaded list and an unknown id look the same to the caller. A match is returned as a copy,
    // which stays usable after the list is reloaded.
    if (!keys)
        return std::nullopt;
    for (const HubApiKey &key : *keys) {
        if (key.id == id)
            return key;
    }
    return std::nullopt;
}

void HubApiKeysCardModel::rebuild()
{
    const QList<HubPermission> permissions = catalog();
    const apikeyrules::Viewer who = viewer();
    // Taken once, so all rows of this pass are worded against the same point in time.
    const apikeyrules::Moment at = moment();
    QList<HubApiKeyRowsModel::Row> mine;
    QList<HubApiKeyRowsModel::Row> others;
    // While no list has been loaded both models are emptied.
    if (m_requests && m_requests->apiKeys()) {
        for (const HubApiKey &key : apikeyrules::sortKeys(*m_requests->apiKeys())) {
            HubApiKeyRowsModel::Row row;
            row.key = key;
            row.badge = apikeyrules::badge(key);
            row.accessLine = apikeyrules::accessLine(key, permissions);
            row.datesLine = apikeyrules::datesLine(key, at);
            row.note = apikeyrules::suspendedNote(key, permissions).value_or(QString());
            row.refusalLine = apikeyrules::lastRefusalLine(key, permissions, at).value_or(QString());
            row.actions = apikeyrules::rowActions(key, who);
            (key.mine() ? mine : others) << row;
        }
    }
    m_mine->setRows(mine);
    m_others->setRows(others);
    emit changed();
    // The form depends on the page too: its extras come from the catalog, the hub's grantable list
    // and the viewer's rights.
    emit formChanged();
}

HubApiKeysCardModel::ListState HubApiKeysCardModel::listState() const
{
    // The error matters only while there is no list; when a later reload fails but keys are still
    // held, the rows stay on show.
    if (!m_requests || !m_requests->apiKeys())
        return m_requests && !m_requests->apiKeysError().isEmpty() ? Failed : Reading;
    // Reads the row models, so it is right only after rebuild() has filled them. Three own keys
    // and one of somebody else's give Grouped, three own keys alone give MineOnly.
    if (m_others->count() > 0)
        return Grouped;
    return m_mine->count() > 0 ? MineOnly : Empty;
}

HubApiKeysCardModel::Bottom HubApiKeysCardModel::bottom() const
{
    // The order is a priority: a secret not yet dismissed outranks an open form, and both outrank
    // the viewer's right to create.
    if (m_created)
        return SecretPanel;
    if (m_isCreating)
        return Form;
    return viewer().canCreate ? NewKeyButton : RoleLine;
}

// ---- refresh ----------------------------------------------------------------------------------------

void HubApiKeysCardModel::appear()
{
    if (m_appeared)
        return;
    // Set even without a page; setPage() then starts the loop when a page arrives.
    m_appeared = true;
    if (m_page)
        refreshLoop();
}

QCoro::Task<> HubApiKeysCardModel::refreshLoop()
{
    QPointer<HubApiKeysCardModel> self(this);
    // Remembered for comparison: after setPage() switches to another request object the loop
    // condition fails and this loop ends after its pause.
    QPointer<HubApiKeyRequests> requests = m_requests;
    // The pause ends with the card (OperationCancelled), and the loop with it.
    while (self && requests && requests == self->m_requests) {
        co_await requests->loadApiKeys();
        // The card may have been destroyed during the load, and the next line reads its members.
        if (!self)
            co_return;
        co_await sleepFor(m_options.refreshInterval, this);
    }
}

// ---- form -------------------------------------------------------------------------------------------

void HubApiKeysCardModel::openForm()
{
    m_nameDraft.clear();
    m_control = false;
    m_extras.clear();
    m_expiry = Year;
    m_formError.clear();
    m_errorMessage.clear();
    m_isCreating = true;
    emit formChanged();
    emit changed();
}

void HubApiKeysCardModel::cancelForm()
{
    // A create request under way cannot be called back, so the form stays until its answer decides
    // what to show.
    if (m_inFlight)
        return;
    m_formError.clear();
    m_isCreating = false;
    emit formChanged();
    emit changed();
}

void HubApiKeysCardModel::setNameDraft(const QString &text)
{
    const QString clamped = clampName(text);
    // Unchanged text is still let through while an error is shown, so that the error gets cleared.
    if (clamped == m_nameDraft && m_formError.isEmpty())
        return;
    m_nameDraft = clamped;
    m_formError.clear();
    emit formChanged();
}

void HubApiKeysCardModel::setControl(bool control)
{
    if (control == m_control)
        return;
    m_control = control;
    emit formChanged();
}

void HubApiKeysCardModel::setExpiry(int expiry)
{
    // Values outside Day to Never are dropped here, because draft() casts the stored int without a
    // further check.
    if (expiry < Day || expiry > Never || expiry == m_expiry)
        return;
    m_expiry = expiry;
    emit formChanged();
}

void HubApiKeysCardModel::setExtra(const QString &key, bool on)
{
    // Setting an extra to the state it already has emits nothing.
    if (on == m_extras.contains(key))
        return;
    if (on)
        m_extras.insert(key);
    else
        m_extras.remove(key);
    emit formChanged();
}

QString HubApiKeysCardModel::accessFootnote() const
{
    return apikeyrules::accessFootnote(m_control);
}

QList<HubPermission> HubApiKeysCardModel::offeredExtras() const
{
    const QStringList allowed = grantable();
    QList<HubPermission> offered;
    for (const HubPermission &permission : catalog()) {
        // An extra must be grantable on this hub and also held by the viewer. With a, b and c in
        // the catalog, a and c grantable and b and c held, only c is offered.
        if (allowed.contains(permission.key) && m_page && m_page->holds(permission.key))
            offered << permission;
    }
    return offered;
}

QStringList HubApiKeysCardModel::draftPermissions() const
{
    // The offered list is passed along with the ticks because m_extras is not pruned when rights
    // change and may still hold a key that is no longer on offer.
    return apikeyrules::chosenPermissions(offeredExtras(), m_extras, m_control);
}

HubApiKeyDraft HubApiKeysCardModel::draft() const
{
    return {collapseWhitespace(m_nameDraft), m_control, draftPermissions(), apikeyrules::daysOf(apikeyrules::Expiry(m_expiry))};
}

QVariantList HubApiKeysCardModel::extrasOffered() const
{
    QVariantList cells;
    for (const HubPermission &permission : offeredExtras()) {
        // A held-back extra shows as off and disabled, but its tick stays in m_extras and shows
        // again once control no longer holds it back.
        const bool heldBack = apikeyrules::isHeldBack(permission.key, m_control);
        cells << QVariantMap{{u"key"_s, permission.key},
                             {u"title"_s, permission.title},
                             {u"summary"_s, heldBack ? apikeyrules::heldBackSummary() : permission.summary},
                             {u"on"_s, !heldBack && m_extras.contains(permission.key)},
                             {u"enabled"_s, !heldBack && !m_inFlight}};
    }
    return cells;
}

QString HubApiKeysCardModel::extrasLabel() const
{
    return apikeyrules::extrasLabel(draftPermissions().size());
}

bool HubApiKeysCardModel::canSubmit() const
{
    // Applies the same whitespace collapse as draft(), so a name of blanks alone cannot be
    // submitted.
    return !m_inFlight && !collapseWhitespace(m_nameDraft).isEmpty();
}

QCoro::Task<> HubApiKeysCardModel::sendCreate()
{
    // The draft is copied before the wait, so edits made meanwhile do not alter what is sent. The
    // checks repeat canSubmit() for callers that did not ask it.
    const HubApiKeyDraft request = draft();
    if (request.name.isEmpty() || m_inFlight)
        co_return;
    QPointer<HubApiKeysCardModel> self(this);
    m_inFlight = true;
    m_formError.clear();
    emit formChanged();
    // Stays the answer when there is no request object, so the form then shows the no-access
    // sentence.
    HubApiKeyCreation result = HubApiKeyFailure{apikeywording::noAccessSentence()};
    if (QPointer<HubApiKeyRequests> requests = m_requests)
        result = co_await requests->createApiKey(request);
    if (!self)
        co_return;
    m_inFlight = false;
    if (auto *created = std::get_if<HubApiKeyCreated>(&result)) {
        // Success closes the form, and bottom() now answers SecretPanel. A failure leaves
        // m_isCreating and the draft alone, so the user can correct the entry and send again.
        m_created = std::move(*created);
        m_isCreating = false;
        m_copied.clear();
        m_copyFailed = false;
    } else {
        m_formError = std::get<HubApiKeyFailure>(result).message;
    }
    emit formChanged();
    emit changed();
}

// ---- the created key ----------------------------------------------------------------------------------

QString HubApiKeysCardModel::createdHeading() const
{
    return m_created ? u"“"_s + m_created->key.name + u"” is ready. Copy the key now."_s : QString();
}

QString HubApiKeysCardModel::envText() const
{
    return m_created ? apikeyrules::envText(hubURL(), m_created->secret) : QString();
}

void HubApiKeysCardModel::copyUnder(const QString &text, const QString &mark)
{
    if (!m_created)
        return;
    // A copier from the options takes the place of the pasteboard call; either one reports success
    // as a bool.
    const bool ok = m_options.copier ? m_options.copier(text) : copySecretToPasteboard(text);
    if (!ok) {
        m_copyFailed = true;
        emit changed();
        return;
    }
    m_copyFailed = false;
    m_copied = mark;
    emit changed();
    // The timer carries its own mark: if "a" is copied and then "b" before the first timer fires,
    // that timer finds "b" in m_copied and leaves it. The card as context object cancels the timer
    // when the card goes.
    QTimer::singleShot(m_options.copiedMarkDuration, this, [this, mark] { clearCopiedMark(mark); });
}

void HubApiKeysCardModel::clearCopiedMark(const QString &mark)
{
    if (m_copied != mark)
        return;
    m_copied.clear();
    emit changed();
}

void HubApiKeysCardModel::dismissCreated()
{
    if (m_created)
        m_created->secret.fill(u'\0');
    // From here bottom() no longer answers SecretPanel, and envText() and createdHeading() return
    // empty strings.
    m_created.reset();
    m_copied.clear();
    m_copyFailed = false;
    emit changed();
}

// ---- renew and revoke ---------------------------------------------------------------------------------

QCoro::Task<> HubApiKeysCardModel::sendRenew(QString keyID)
{
    // The key is looked up before the wait and passed on whole; an id that is not in the loaded
    // list ends the call without a message.
    const std::optional<HubApiKey> key = keyOf(keyID);
    QPointer<HubApiKeyRequests> requests = m_requests;
    if (!key || !requests)
        co_return;
    QPointer<HubApiKeysCardModel> self(this);
    const std::optional<QString> sentence = co_await requests->renewApiKey(*key);
    if (!self)
        co_return;
    // A returned sentence is the problem to show; none means success and also clears the message
    // of an earlier failure.
    m_errorMessage = sentence.value_or(QString());
    emit changed();
}

void HubApiKeysCardModel::askToRevoke(const QString &keyID)
{
    // Keeps a copy of the key, so the confirmation's wording stays put when the list reloads. An
    // unknown id leaves nothing pending, and revocation() then shows no dialog.
    m_pendingRevoke = keyOf(keyID);
    emit changed();
}

HubConfirmation HubApiKeysCardModel::revocation() const
{
    HubConfirmation c;
    if (!m_pendingRevoke)
        return c;
    c.shown = true;
    c.title = apikeyrules::revokeTitle(*m_pendingRevoke);
    c.message = apikeyrules::revokeMessage(*m_pendingRevoke);
    c.confirmLabel = u"Revoke"_s;
    c.destructive = true;
    return c;
}

void HubApiKeysCardModel::confirmRevoke()
{
    if (!m_pendingRevoke)
        return;
    // Copied out before the reset that closes the confirmation. With nothing pending any more, a
    // second confirm returns at the check above and sends no second request.
    HubApiKey key = *m_pendingRevoke;
    m_pendingRevoke.reset();
    emit changed();
    sendRevoke(std::move(key));
}

void HubApiKeysCardModel::dismissRevoke()
{
    if (!m_pendingRevoke)
        return;
    m_pendingRevoke.reset();
    emit changed();
}

QCoro::Task<> HubApiKeysCardModel::sendRevoke(HubApiKey key)
{
    // Taken at the moment of confirming; without a request object the call ends and the message
    // stays as it was.
    QPointer<HubApiKeyRequests> requests = m_requests;
    if (!requests)
        co_return;
    QPointer<HubApiKeysCardModel> self(this);
    const std::optional<QString> sentence = co_await requests->revokeApiKey(key);
    if (!self)
        co_return;
    m_errorMessage = sentence.value_or(QString());
    emit changed();
}
