/*
 * Finds a way to claim a hub and then claims it. The lookup probes for an answering hub, tries a
 * dry-run claim over SSH and, failing that, reads the pairing code; the claim then follows
 * whichever way was found. The lookup belongs to the page and stops when it closes, while a claim
 * works on a ClaimContext and can finish without the page. Both are coroutines that check a
 * QPointer after waiting before they touch members. refresh() copies the page's values into the
 * context, and the ways of claiming meet in saveAndReport().
 */
#include "wizard/claimhubmodel.h"
#include "wizard/wizardservices.h"

#include "connection/hubapi.h"
#include "install/knownpis.h"
#include "platform/cancellation.h"
#include "platform/computername.h"
#include "records/text.h"

#include <QDateTime>
#include <QLoggingCategory>

#include <QCoroTimer>

Q_LOGGING_CATEGORY(lcClaim, "corvel.wizard.claim")

using namespace std::chrono_literals;

namespace {

QString spacesTrimmed(const QString &text)
{
    return PairingCodeReader::trimmedHost(text);
}

bool isLoopbackName(const QString &host)
{
    const QString lower = host.toLower();
    return lower == QLatin1String("localhost") || lower == QLatin1String("127.0.0.1") || lower == QLatin1String("::1");
}

// The client factory takes its timeout in seconds as a double, so the fraction is kept: 1500 ms
// becomes 1.5, where integer division would give 1.
double seconds(std::chrono::milliseconds ms)
{
    return double(ms.count()) / 1000.0;
}

} // namespace

// What a claim carries once it runs apart from its page.
struct ClaimContext
{
    ClaimHubServices services;
    ClaimHubTiming timing;
    int port = 0;
    QString h;
    QString device;
    QString name; // the cleaned name, refreshed from the page while it exists
    QString code; // the same for the code field
    std::optional<QString> foundCode;
    QUuid claimID;
    std::optional<QString> hubID; // the hub the lookup probed, when it did
    QPointer<StageCallbacks> callbacks;
    // Both records are taken as the claim starts, so the page is not needed for comparing them
    // with the stored ones later.
    std::optional<PendingPiInstall> pendingInstall;
    std::optional<SDPreparedCard> pendingCard;

    std::optional<HubAPIClient> client(const QString &host, std::chrono::milliseconds timeout) const
    {
        return services.makeClient(host, port, seconds(timeout));
    }
};

namespace {

// The page's current values, when it still exists.
void refresh(const QPointer<ClaimHubModel> &self, ClaimContext &ctx)
{
    // With the page gone the context keeps what it last copied, which lets a claim finish with the
    // name and code it had.
    if (!self)
        return;
    ctx.name = collapseWhitespace(self->memberName());
    ctx.code = self->code();
    ctx.foundCode = self->foundCode();
    ctx.claimID = self->claimID();
}

} // namespace

ClaimHubModel::ClaimHubModel(QObject *parent) : QObject(parent) { }

ClaimHubModel::~ClaimHubModel() = default;

void ClaimHubModel::setCallbacks(StageCallbacks *callbacks)
{
    m_callbacks = callbacks;
    m_stage = callbacks ? callbacks->stage() : WizardStage();
    emit inputsChanged();
    emit stateChanged();
}

void ClaimHubModel::setPendingInstall(std::optional<PendingPiInstall> record)
{
    m_pendingInstall = std::move(record);
    // Set even when the record is empty: being told there is none also stops appearAndLookUp()
    // from loading the stored one.
    m_pendingGiven = true;
}

void ClaimHubModel::setPendingCard(std::optional<SDPreparedCard> card)
{
    m_pendingCard = std::move(card);
    m_pendingGiven = true;
}

void ClaimHubModel::takePendingRecord()
{
    if (!m_stage.journey)
        return;
    if (*m_stage.journey == SetupJourney::Ssh) {
        // The record of an install at another address belongs to another set-up.
        std::optional<PendingPiInstall> record = PendingPiInstall::load();
        if (record && spacesTrimmed(record->host) == spacesTrimmed(m_stage.host))
            m_pendingInstall = std::move(record);
    } else {
        // The first-boot page may hand over the address the hub answered at rather than the card's
        // host name; there is only one prepared card in progress.
        m_pendingCard = SDPreparedCard::loadPending();
    }
}

void ClaimHubModel::setServices(ClaimHubServices services)
{
    m_services = std::move(services);
}

WizardServices *ClaimHubModel::wizardServices() const
{
    return m_wizardServices;
}

void ClaimHubModel::setWizardServices(WizardServices *services)
{
    if (m_wizardServices == services)
        return;
    m_wizardServices = services;
    setServices(services ? services->pages().claim : ClaimHubServices());
    setHubStore(services ? services->hubStore() : nullptr);
}

// Returns a copy in which each function left empty gets its real implementation, so a caller can
// replace one and keep the rest. m_services itself stays as given: the next call fills the gaps
// again and picks up the hub store of that moment.
ClaimHubServices ClaimHubModel::services() const
{
    ClaimHubServices s = m_services;
    if (!s.readCode) {
        s.readCode = [](QString host, std::optional<QString> hubID, QPointer<QObject> owner) {
            return PairingCodeReader::read(std::move(host), std::nullopt, std::move(hubID), std::move(owner));
        };
    }
    if (!s.claim) {
        s.claim = [](QString host, QString name, QString device, bool checkOnly, std::optional<QString> hubID,
                     QPointer<QObject> owner) {
            return HubClaimer::claim(std::move(host), std::nullopt, std::move(name), std::move(device), checkOnly,
                                     std::move(hubID), std::move(owner));
        };
    }
    if (!s.forgetHostKeys)
        s.forgetHostKeys = [](QStringList hosts) { return SSHInstaller::forgetHostKeys(std::move(hosts)); };
    if (!s.savedPiHosts) {
        s.savedPiHosts = [] {
            QStringList hosts;
            for (const KnownPi &pi : KnownPis::load())
                hosts << pi.host;
            return hosts;
        };
    }
    if (!s.save) {
        s.save = [store = m_store](KnownHub hub, QString token) -> QCoro::Task<HubStore::AddOutcome> {
            if (!store) {
                HubStore::AddOutcome none;
                none.problem = QStringLiteral("Corvel couldn't save this hub.");
                co_return none;
            }
            co_return co_await store->add(std::move(hub), std::move(token));
        };
    }
    if (!s.makeClient) {
        s.makeClient = [](QString host, int port, double timeout) -> std::optional<HubAPIClient> {
            const std::optional<QUrl> url = HubAPIClient::makeBaseURL(host, port);
            // An address that makes no URL gives an empty client: claimTask() shows it as a bad
            // address, while the lookup treats it as a hub that does not answer.
            if (!url)
                return std::nullopt;
            return HubAPIClient(*url, std::nullopt, timeout);
        };
    }
    return s;
}

void ClaimHubModel::setDeviceName(const QString &name)
{
    m_deviceName = name;
    // Marks the name as settled, even an empty one, so appear() does not look it up and overwrite
    // it.
    m_deviceNameSet = true;
    if (m_memberName.isEmpty())
        setMemberName(name);
}

// ---- fields

void ClaimHubModel::setMemberName(const QString &name)
{
    // Every edit is clamped, so the field never holds more than the longest name a hub keeps.
    const QString clamped = clampName(name);
    if (clamped == m_memberName) {
        if (clamped != name)
            emit memberNameChanged(); // the view still shows the longer text: tell it again
        return;
    }
    m_memberName = clamped;
    emit memberNameChanged();
    emit stateChanged();
}

void ClaimHubModel::setHostField(const QString &host)
{
    if (host == m_hostField)
        return;
    m_hostField = host;
    emit hostFieldChanged();
    emit stateChanged();
}

void ClaimHubModel::setCode(const QString &code)
{
    if (code == m_code)
        return;
    m_code = code;
    emit codeChanged();
    emit stateChanged();
}

void ClaimHubModel::setShowsAddress(bool shows)
{
    if (shows == m_showsAddress)
        return;
    m_showsAddress = shows;
    emit stateChanged();
}

void ClaimHubModel::setPhase(int phase, const QString &message)
{
    if (phase == m_phase && message == m_failure)
        return;
    m_phase = phase;
    m_failure = message;
    emit phaseChanged();
    emit stateChanged();
}

// Sets the field and the found code together, because canClaim() accepts a short code only while
// the field equals the one read. It overwrites the field, so the lookup checks for typed text
// before calling it.
void ClaimHubModel::setFoundCode(const QString &code)
{
    m_foundCode = code;
    m_code = code;
    emit codeChanged();
    emit stateChanged();
}

QString ClaimHubModel::trimmedCode(const QString &code)
{
    return spacesTrimmed(code);
}

QString ClaimHubModel::cleanedName() const
{
    return collapseWhitespace(m_memberName);
}

// A handed-over code counts until a claim finds it refused and sets m_prefilledDropped; a found
// one counts as long as it is set.
bool ClaimHubModel::hasCode() const
{
    return (m_stage.prefilledCode && !m_stage.prefilledCode->isEmpty() && !m_prefilledDropped)
        || m_foundCode.has_value();
}

// ---- what the page shows

int ClaimHubModel::codeArea() const
{
    // The order is the priority: a claim over SSH needs no code at all, and a known code hides a
    // lookup that still runs.
    if (m_canClaimOverSSH)
        return ClaimCodeArea::OverSSH;
    if (hasCode())
        return ClaimCodeArea::CodeRead;
    if (m_isLooking)
        return ClaimCodeArea::Looking;
    return ClaimCodeArea::Entry;
}

QString ClaimHubModel::codeFact() const
{
    switch (codeArea()) {
    case ClaimCodeArea::OverSSH:
        return QStringLiteral("Corvel can sign in to this Pi, so it claims the hub for you — no code involved.");
    case ClaimCodeArea::CodeRead:
        return QStringLiteral("Corvel read this hub's pairing code from the Pi — there's nothing for you to find.");
    case ClaimCodeArea::Looking:
        return QStringLiteral("Asking the Pi to hand the hub over…");
    default:
        return {};
    }
}

QString ClaimHubModel::subtitle() const
{
    if (needsNoCodeEntry())
        return QStringLiteral("Claiming makes you the owner: the hub is saved to this computer, and you can invite "
                              "family members to it afterwards.");
    if (m_isLooking)
        return QStringLiteral("Claiming makes you the owner. Corvel is asking the Pi to hand this hub over, so you "
                              "don't have to find a code.");
    return QStringLiteral("Claiming makes you the owner: the hub is saved to this computer. It needs the hub's "
                          "pairing code — the 8-digit number that stops anyone else on your network claiming it "
                          "first.");
}

QString ClaimHubModel::title() const
{
    if (hasJourney() && needsNoCodeEntry())
        return QStringLiteral("Last step — claim it for this computer");
    return QStringLiteral("Claim your hub");
}

QString ClaimHubModel::logsHost() const
{
    return m_hostField.isEmpty() ? m_stage.host : m_hostField;
}

bool ClaimHubModel::showsAddressLine() const
{
    return hasJourney() && !logsHost().isEmpty() && !m_showsAddress;
}

bool ClaimHubModel::canClaim() const
{
    const QString typed = trimmedCode(m_code);
    // A code read off the Pi is taken whatever its length (the reader takes six digits or more);
    // a typed one needs eight characters.
    const bool readCodeInField = hasCode() && !typed.isEmpty()
        && (typed == m_foundCode.value_or(QString())
            || (!m_prefilledDropped && typed == spacesTrimmed(m_stage.prefilledCode.value_or(QString()))));
    const bool codeOK = m_canClaimOverSSH || readCodeInField || typed.size() >= kMinimumCodeLength;
    // The SSH way lifts only the need for a code; an address and a name with more than spaces are
    // still required.
    return codeOK && !cleanedName().isEmpty() && !spacesTrimmed(m_hostField).isEmpty();
}

// ---- texts

QString ClaimHubModel::noHubText(const QString &host)
{
    return QStringLiteral("No hub is answering at ") + host
        + QStringLiteral(", so there is nothing to claim yet — and no pairing code to read, since the code comes "
                         "from the running hub.\n\nEither the Raspberry Pi is switched off or on a different address "
                         "now, or it is on and the hub itself didn't come back up. Signing in to the Pi and running "
                         "“sudo vantory-hubctl status” tells you which: the hub is meant to restart by itself with "
                         "the Pi, so a service listed as anything but “active” is the thing to look at.");
}

ClaimHubTexts ClaimHubTexts::make()
{
    ClaimHubTexts t;
    t.nameLabel = QStringLiteral("Name for this computer");
    t.nameFootnote = QStringLiteral(
        "How this computer appears in the hub's member list, and beside anything it does. You can change it later.");
    t.namePrompt = QStringLiteral("This computer’s name");
    t.addressLabel = QStringLiteral("Hub address");
    t.addressPrompt = QStringLiteral("raspberrypi.local");
    t.changeAddress = QStringLiteral("Change");
    t.codeLabel = QStringLiteral("Pairing code");
    t.codePrompt = QStringLiteral("8 digits");
    t.forgetKeys = QStringLiteral("Forget the old key and try again");
    t.codeHelpLabel = QStringLiteral("Where do I find the code?");
    t.codeHelpKept = QStringLiteral("The hub keeps an 8-digit code from the moment it starts up without an owner until "
                                    "someone claims it — it doesn't change when the Pi restarts.");
    t.codeHelpSignIn = QStringLiteral("Sign in to the Pi and run:");
    t.codeHelpCommand = PairingCodeReader::kCommandHint;
    t.codeHelpOtherComputer = QStringLiteral("If you set this hub up from another computer, that copy of Corvel "
                                             "already has the code and can claim it without you finding anything.");
    t.claimHub = QStringLiteral("Claim Hub");
    t.back = QStringLiteral("Back");
    return t;
}

QString ClaimHubModel::alreadyOwnedText()
{
    return QStringLiteral("This hub already has an owner, so it can't be claimed again. Ask whoever set it up to "
                          "invite you — or, if this computer was in the home before, for a sign-in code, which "
                          "brings it back as itself rather than as a second member.");
}

QString ClaimHubModel::couldNotClaimText()
{
    return QStringLiteral("Corvel couldn't claim this hub.");
}

QString ClaimHubModel::badAddressText()
{
    return QStringLiteral("That address doesn't look right.");
}

// Rethrows the pointer to recover the exception's type. The two statuses with a meaning special to
// pairing, 429 and 401, are picked out before the client's general sentence, and other exception
// types go to hubErrorSentence().
QString ClaimHubModel::claimErrorMessage(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const HubAPIClient::ClientError &e) {
        if (e.isBadStatus() && e.status() == 429)
            return QStringLiteral("Too many wrong pairing codes in a row, so the hub has stopped accepting them for a "
                                  "few minutes. It does that to stop someone else on the network guessing its code. "
                                  "Wait a moment and try again.");
        if (e.isBadStatus() && e.status() == 401)
            return QStringLiteral("The hub didn't accept that pairing code. If it has been reinstalled since you last "
                                  "looked, its code changed with it.");
        return e.sentence();
    } catch (...) {
        return hubErrorSentence(std::current_exception());
    }
}

// ---- the lookup

std::optional<HubAPIClient> ClaimHubModel::client(const QString &host, std::chrono::milliseconds timeout) const
{
    return services().makeClient(host, m_stage.port, seconds(timeout));
}

// Gives the answering hub's id, or nothing after two failed tries or for an address that makes no
// client. The pause comes before the second try only, so a hub that answers at once costs no wait.
QCoro::Task<std::optional<QString>> ClaimHubModel::hubAnswers(QString host)
{
    QPointer<ClaimHubModel> self(this);
    const std::optional<HubAPIClient> made = client(host, m_timing.probe);
    if (!made)
        co_return std::nullopt;
    const HubAPIClient probe = made->boundTo(this);
    const std::chrono::milliseconds pause = m_timing.probePause;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt == 1) {
            co_await QCoro::sleepFor(pause);
            // The page may be destroyed during the pause; throwing unwinds the callers as a
            // cancellation instead of reporting that no hub answered.
            if (!self)
                throw OperationCancelled{};
        }
        try {
            const HubInfo info = co_await probe.hubInfo();
            co_return info.hubId;
        } catch (...) {
            // A cancelled request must not count as a failed try, or the loop would go on for a
            // page that has closed.
            rethrowIfCancelled(std::current_exception());
        }
    }
    co_return std::nullopt;
}

// Tries the given host first, then the saved ones in order, one at a time, and returns the address
// that answered with its hub's id. That address may differ from h, so the caller has to go on with
// the returned one.
QCoro::Task<std::optional<std::pair<QString, QString>>> ClaimHubModel::reachableHost(QString h)
{
    QPointer<ClaimHubModel> self(this);
    if (const std::optional<QString> id = co_await hubAnswers(h))
        co_return std::pair{h, *id};
    if (!self)
        throw OperationCancelled{};
    // The cap bounds the wait, since each silent host can take two probe timeouts and a pause.
    const QStringList saved = services().savedPiHosts().mid(0, kSavedPisProbed);
    for (const QString &host : saved) {
        if (host == h)
            continue;
        const std::optional<QString> id = co_await self->hubAnswers(host);
        if (!self)
            throw OperationCancelled{};
        if (id)
            co_return std::pair{host, *id};
    }
    co_return std::nullopt;
}

void ClaimHubModel::appear()
{
    if (!m_deviceNameSet) {
        m_deviceNameSet = true;
        // The pointer is a parameter, not a capture: parameters are copied into the coroutine's
        // frame, while captures would die with this temporary lambda before the name arrives.
        [](QPointer<ClaimHubModel> self) -> QCoro::Task<> {
            const QString name = co_await thisMacName();
            if (!self)
                co_return;
            self->m_deviceName = name;
            if (self->m_memberName.isEmpty())
                self->setMemberName(name);
        }(QPointer<ClaimHubModel>(this));
    }
    appearAndLookUp();
}

QCoro::Task<> ClaimHubModel::appearAndLookUp()
{
    if (!m_appeared && !m_pendingGiven)
        takePendingRecord();
    // The fields are filled before lookUpPairingCode() reads the address from them. Only empty
    // ones are filled, so returning to the page keeps the user's edits.
    if (m_hostField.isEmpty())
        setHostField(m_stage.host);
    if (m_code.isEmpty() && m_stage.prefilledCode)
        setCode(*m_stage.prefilledCode);
    if (m_appeared)
        co_return;
    // Set before awaiting, so showing the page again during the lookup does not start another.
    m_appeared = true;
    co_await lookUpPairingCode();
}

// Leaves its result in members: m_canClaimOverSSH, a found code, or a problem text with any
// changed host keys. Each stage runs only when the one before it did not settle the matter. Once
// m_isLooking is set, the ways out go through finish() while the page lives; otherwise the page
// would stay in its looking state.
QCoro::Task<> ClaimHubModel::lookUpPairingCode()
{
    QPointer<ClaimHubModel> self(this);
    if ((m_stage.prefilledCode && !m_stage.prefilledCode->isEmpty()) || m_foundCode || m_isLooking)
        co_return;
    const QString fieldAtStart = m_hostField;
    const QString h = spacesTrimmed(m_hostField.isEmpty() ? m_stage.host : m_hostField);
    // No lookup is made without an address, or for one that names this computer: the user types
    // the code then.
    if (h.isEmpty() || isLoopbackName(h))
        co_return;
    m_isLooking = true;
    emit stateChanged();
    // Held in this coroutine's frame, so the functions in use survive a setServices() call made
    // while one is awaited.
    const ClaimHubServices s = services();
    // The address field changes only while it still holds what the lookup started from.
    auto correctHost = [self, fieldAtStart](const QString &host) {
        if (self && self->m_hostField == fieldAtStart)
            self->setHostField(host);
    };
    auto finish = [self] {
        if (!self)
            return;
        self->m_isLooking = false;
        emit self->stateChanged();
    };
    try {
        const auto reachable = co_await reachableHost(h);
        if (!self)
            co_return;
        if (!reachable) {
            m_lookupProblem = noHubText(h);
            finish();
            co_return;
        }
        const QString r = reachable->first;
        m_probedHubID = reachable->second;
        if (r != h)
            correctHost(r);
        // The true asks for a check only, so name and device stay empty. Passing the page as owner
        // lets the run end with it, unlike the real claim, which passes none.
        const HubClaimer::Outcome dry = co_await s.claim(r, QString(), QString(), true, m_probedHubID, self.data());
        if (!self)
            co_return;
        if (dry.canClaim) {
            m_canClaimOverSSH = true;
            finish();
            co_return;
        }
        const PairingCodeReader::Outcome reader = co_await s.readCode(r, m_probedHubID, self.data());
        if (!self)
            co_return;
        if (!trimmedCode(m_code).isEmpty()) {
            finish(); // a code typed meanwhile wins
            co_return;
        }
        if (reader.code) {
            setFoundCode(*reader.code);
            if (reader.host && *reader.host != r) {
                // The reader reached the Pi under another address. The field moves to it only when
                // r has stopped answering and the new one does answer; with both alive, r stays.
                const bool atR = (co_await hubAnswers(r)).has_value();
                if (!self)
                    co_return;
                if (!atR) {
                    const bool atReader = (co_await hubAnswers(*reader.host)).has_value();
                    if (!self)
                        co_return;
                    if (atReader)
                        correctHost(*reader.host);
                }
            }
            finish();
            co_return;
        }
        // The dry claim's changed keys win and the reader's are used only if it had none; these
        // are the hosts forgetChangedKeysAndRetry() will forget.
        m_changedHostKeys = !dry.changedHostKeys.isEmpty() ? dry.changedHostKeys.hosts : reader.changedHostKeys.hosts;
        m_lookupProblem = reader.problem;
        finish();
    } catch (...) {
        // The page went away (its requests and SSH runs end with it), or a service failed in a
        // way it should not: the user can still type the code.
        if (!isCancellation(std::current_exception()))
            qCWarning(lcClaim) << "The lookup of the pairing code stopped unexpectedly.";
        finish();
    }
}

void ClaimHubModel::forgetChangedKeysAndRetry()
{
    forgetChangedKeysAndRetryTask();
}

QCoro::Task<> ClaimHubModel::forgetChangedKeysAndRetryTask()
{
    QPointer<ClaimHubModel> self(this);
    const QStringList hosts = m_changedHostKeys;
    co_await services().forgetHostKeys(hosts);
    if (!self)
        co_return;
    m_changedHostKeys.clear();
    // The old problem is removed here because a successful lookup does not clear it itself.
    m_lookupProblem.reset();
    emit stateChanged();
    co_await lookUpPairingCode();
}

void ClaimHubModel::back()
{
    // A claim that runs goes on: it saves the hub whatever the page does.
    if (m_callbacks)
        m_callbacks->back();
}

// ---- the claim

void ClaimHubModel::claim()
{
    // Return reaches here from every field: only an enabled Claim Hub claims.
    if (m_phase == ClaimHubPhase::Claiming || !canClaim())
        return;
    claimTask();
}

QCoro::Task<> ClaimHubModel::claimTask()
{
    if (m_phase == ClaimHubPhase::Claiming)
        co_return;
    // Happens before the first wait, so a second Return finds the phase already set and stops.
    setPhase(ClaimHubPhase::Claiming);
    QPointer<ClaimHubModel> self(this);
    // Lives in this coroutine's frame and goes to the helpers by reference, so they must be
    // awaited from here and not started on their own.
    ClaimContext ctx;
    ctx.services = services();
    ctx.timing = m_timing;
    ctx.port = m_stage.port;
    ctx.callbacks = m_callbacks;
    ctx.pendingInstall = m_pendingInstall;
    ctx.pendingCard = m_pendingCard;
    ctx.device = m_deviceName.isEmpty() ? cleanedName() : m_deviceName;
    ctx.hubID = m_probedHubID;
    refresh(self, ctx);

    // Pairing again would meet a hub that already has an owner, so the retry goes straight to the
    // save with the token kept from before.
    if (m_unsaved) {
        // The hub is claimed already; only its save is missing.
        const Unsaved unsaved = *m_unsaved;
        co_await saveAndReport(self, ctx, unsaved.hub, unsaved.token);
        co_return;
    }
    // Fixed for the whole claim: refresh() leaves it alone, so editing the address meanwhile does
    // not redirect a running claim.
    ctx.h = spacesTrimmed(m_hostField);
    // Tests the address before anything is sent. claimWithCode() builds the same client again and
    // dereferences it relying on this check.
    if (!ctx.client(ctx.h, ctx.timing.pair)) {
        setPhase(ClaimHubPhase::Failed, badAddressText());
        co_return;
    }
    try {
        // True means the SSH way has settled the claim and reported it; false means a code is
        // ready in ctx and the claim goes on with it.
        if (m_canClaimOverSSH && co_await claimOverSSH(self, ctx))
            co_return;
        co_await claimWithCode(self, ctx);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        qCWarning(lcClaim) << "A claim stopped unexpectedly.";
        // A cancellation gets the general sentence. Without this setPhase() the page would stay in
        // Claiming and refuse further claims.
        if (self)
            self->setPhase(ClaimHubPhase::Failed, isCancellation(error) ? couldNotClaimText() : claimErrorMessage(error));
    }
}

QCoro::Task<bool> ClaimHubModel::claimOverSSH(QPointer<ClaimHubModel> self, ClaimContext &ctx)
{
    refresh(self, ctx);
    // Not bound to the page: a claim finishes after Back.
    const HubClaimer::Outcome outcome = co_await ctx.services.claim(ctx.h, ctx.name, ctx.device, false, ctx.hubID, {});
    refresh(self, ctx);
    if (outcome.token && outcome.hubID) {
        const QString hubHost = outcome.host.value_or(ctx.h);
        // The hub is claimed by now, so a name that cannot be read falls back to myHomeName()
        // instead of failing the claim.
        QString name = myHomeName();
        if (const std::optional<HubAPIClient> reader = ctx.client(hubHost, ctx.timing.nameRead)) {
            try {
                name = (co_await reader->hubInfo()).name;
            } catch (...) {
                rethrowIfCancelled(std::current_exception());
            }
        }
        refresh(self, ctx);
        KnownHub hub;
        hub.hubID = *outcome.hubID;
        hub.name = name;
        hub.host = hubHost;
        hub.port = ctx.port;
        hub.memberName = ctx.name;
        hub.createdAt = QDateTime::currentDateTimeUtc();
        co_await saveAndReport(self, ctx, hub, *outcome.token);
        co_return true;
    }
    // No code can help with a hub that has an owner, so this ends the claim instead of falling
    // through to the reader.
    if (outcome.alreadyClaimed) {
        if (self)
            self->setPhase(ClaimHubPhase::Failed, alreadyOwnedText());
        co_return true;
    }
    if (self) {
        // The dry run's promise did not hold, so the page goes back to showing a code or its
        // field, and the next claim skips SSH.
        self->m_canClaimOverSSH = false;
        emit self->stateChanged();
    }
    if (!trimmedCode(ctx.code).isEmpty())
        co_return false;
    const PairingCodeReader::Outcome reader = co_await ctx.services.readCode(outcome.host.value_or(ctx.h), ctx.hubID, {});
    if (reader.code) {
        if (self)
            self->setFoundCode(*reader.code);
        refresh(self, ctx);
        // With the page alive, setFoundCode() and refresh() have brought the code into ctx;
        // without it refresh() does nothing, so ctx is filled directly.
        if (!self) {
            ctx.code = *reader.code;
            ctx.foundCode = reader.code;
        }
        co_return false;
    }
    if (self)
        self->setPhase(ClaimHubPhase::Failed, outcome.problem.value_or(reader.problem.value_or(couldNotClaimText())));
    co_return true;
}

// Asks for the hub's info first, because its id steers a second reading of the code and its name
// goes into the saved record; a hub that does not answer fails here, before a code is sent. Then
// it pairs, and pairs once more if a code read from the Pi was refused and has changed.
QCoro::Task<> ClaimHubModel::claimWithCode(QPointer<ClaimHubModel> self, ClaimContext &ctx)
{
    const HubAPIClient api = *ctx.client(ctx.h, ctx.timing.pair);
    auto fail = [&self](const QString &message) {
        if (self)
            self->setPhase(ClaimHubPhase::Failed, message);
    };
    HubInfo info;
    try {
        info = co_await api.hubInfo();
    } catch (...) {
        rethrowIfCancelled(std::current_exception());
        fail(claimErrorMessage(std::current_exception()));
        co_return;
    }
    refresh(self, ctx);
    const QString sent = trimmedCode(ctx.code);
    // The code came from the Pi (read here or by the page before) rather than typed.
    const bool readHere = ctx.foundCode && *ctx.foundCode == sent;
    // Compared with what is sent, so a code the user typed in its place does not count. The
    // prefilled code is known only to the page, so this is false once the page is gone.
    const bool handedOver = self && self->m_stage.prefilledCode && !self->m_prefilledDropped
        && spacesTrimmed(*self->m_stage.prefilledCode) == sent;
    std::optional<HubPairResponse> answer;
    std::exception_ptr error;
    try {
        answer = co_await api.pair(sent, ctx.name, ctx.device, ctx.claimID);
    } catch (...) {
        rethrowIfCancelled(std::current_exception());
        error = std::current_exception();
    }
    // A typed code gets no second reading: its refusal goes straight to the user.
    if (error && (readHere || handedOver)) {
        bool unauthorised = false;
        try {
            std::rethrow_exception(error);
        } catch (const HubAPIClient::ClientError &e) {
            unauthorised = e.isBadStatus() && e.status() == 401;
        } catch (...) {
        }
        if (unauthorised) {
            // The code on the Pi may have changed since it was read: read it once more.
            const PairingCodeReader::Outcome reread = co_await ctx.services.readCode(ctx.h, info.hubId, {});
            refresh(self, ctx);
            if (reread.code && *reread.code != sent) {
                // The new code goes out with a new claim id. Both are stored on the page, so a
                // later retry sends them together, and ctx gets the id too in case the page is
                // gone.
                const QUuid claimID = QUuid::createUuid();
                if (self) {
                    self->setFoundCode(*reread.code);
                    self->m_claimID = claimID;
                }
                ctx.claimID = claimID;
                // Cleared so the second answer alone decides: a 401 followed by success leaves no
                // error and a filled answer.
                error = {};
                try {
                    answer = co_await api.pair(*reread.code, ctx.name, ctx.device, claimID);
                } catch (...) {
                    rethrowIfCancelled(std::current_exception());
                    error = std::current_exception();
                }
            } else if (self) {
                // Nothing replaces the refused code: drop it and show the field.
                self->m_foundCode.reset();
                self->m_prefilledDropped = true;
                self->m_code.clear();
                emit self->codeChanged();
                emit self->stateChanged();
            }
        }
    }
    // Past this point answer holds a value, since each attempt either filled it or set error.
    if (error) {
        fail(claimErrorMessage(error));
        co_return;
    }
    KnownHub hub;
    hub.hubID = info.hubId;
    hub.name = info.name;
    hub.host = ctx.h;
    hub.port = ctx.port;
    hub.memberName = answer->member.name;
    hub.createdAt = QDateTime::currentDateTimeUtc();
    co_await saveAndReport(self, ctx, hub, answer->token);
}

// Where the SSH claim, the code claim and the retried save meet. The hub is claimed by the time
// this runs, so a failed save keeps the hub and its token on the page, and the next press of Claim
// Hub repeats only the save.
QCoro::Task<> ClaimHubModel::saveAndReport(QPointer<ClaimHubModel> self, ClaimContext &ctx, KnownHub hub, QString token)
{
    const HubStore::AddOutcome saved = co_await ctx.services.save(hub, token);
    if (!saved.added) {
        if (self) {
            self->m_unsaved = Unsaved{hub, token};
            self->setPhase(ClaimHubPhase::Failed, saved.problem);
        } else {
            qCWarning(lcClaim) << "A hub claimed after its page closed could not be saved:" << saved.problem;
        }
        co_return;
    }
    if (self)
        self->m_unsaved.reset();
    // A hub kept only until Corvel quits reaches done with the store's sentence.
    const QString notice = saved.remembered ? QString() : saved.problem;
    if (!notice.isEmpty())
        qCWarning(lcClaim) << "A claimed hub is kept only until Corvel quits:" << notice;
    // The record this set-up came from is done with, if the file still holds exactly it.
    if (ctx.pendingInstall && PendingPiInstall::load() == ctx.pendingInstall)
        PendingPiInstall::clear();
    if (ctx.pendingCard && SDPreparedCard::loadPending() == ctx.pendingCard)
        SDPreparedCard::clearPending();
    // Checked apart from self: with the page closed, the callbacks may still be there to hear of
    // the claim.
    if (ctx.callbacks)
        ctx.callbacks->claimed(hub, notice); // moves on only while the claim stage is current
}
