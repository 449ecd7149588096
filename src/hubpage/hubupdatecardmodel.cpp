/*
 * Joins a page to its hub's shared updater and to the hub's automatic-update setting. The
 * constructor relays the signals of updater and page as the card's own and adds closingStep() to
 * the page's load, which fills m_availability and m_automatic. startHubUpdate() only starts the
 * updater; the phase change comes back through onPhaseChanged(), whose watcher loads the page
 * again after a success and so runs the closing step anew. The card can go while a coroutine
 * waits, so members are touched afterwards only where the wait or a check vouches for it.
 */
#include "hubpage/hubupdatecardmodel.h"

#include "hubpage/hubgates.h"
#include "hubpage/hubpagemodel.h"
#include "platform/sleepfor.h"

#include <QHash>
#include <QQmlEngine>

using namespace Qt::StringLiterals;

// phaseValue() and availabilityValue() hand the updater's enums to QML as plain ints, so the
// card's enums must number alike: Failed is 3 and Unknown is 2 on both sides.
static_assert(int(HubUpdater::Phase::Failed) == HubUpdateCardModel::Failed);
static_assert(int(HubUpdater::Availability::Unknown) == HubUpdateCardModel::Unknown);

std::shared_ptr<HubUpdater> sharedUpdater(const QString &hubID)
{
    // Never freed: an update keeps running, and keeps being shown, whichever page goes. Not a
    // static object either, so no updater (and its timers) is destroyed after the application.
    static auto *const updaters = new QHash<QString, std::shared_ptr<HubUpdater>>;
    // operator[] inserts a null pointer for a new id, and the reference lets create() fill that
    // same slot.
    std::shared_ptr<HubUpdater> &updater = (*updaters)[hubID];
    if (!updater)
        updater = HubUpdater::create();
    return updater;
}

HubUpdateCardModel *HubUpdateCardModel::forPage(HubPageModel *page)
{
    return forPage(page, Services{}, Options{});
}

HubUpdateCardModel *HubUpdateCardModel::forPage(HubPageModel *page, Services services, Options options)
{
    // The id is the key of the shared updater, so a card made without one would share its updater
    // with every other page lacking an id.
    if (!page || page->hubID().isEmpty())
        return nullptr;
    // The parent link is the only record of the card; once it exists, the services and options of
    // a later call are ignored.
    if (auto *existing = page->findChild<HubUpdateCardModel *>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    auto *card = new HubUpdateCardModel(page, std::move(services), std::move(options));
    QQmlEngine::setObjectOwnership(card, QQmlEngine::CppOwnership);
    return card;
}

HubUpdateCardModel::HubUpdateCardModel(HubPageModel *page, Services services, Options options)
    : QObject(page), m_page(page), m_services(std::move(services)), m_options(std::move(options)), m_hubID(page->hubID())
{
    if (!m_options.clock)
        m_options.clock = [] { return QDateTime::currentDateTimeUtc(); };
    m_updater = m_services.updater(m_hubID);
    // This page of the hub is shown: an outcome of an earlier visit goes, a running update stays.
    m_updater->clearOutcome();

    // Connected after clearOutcome(), so that clearing an old outcome does not call back into a
    // card still being built.
    connect(m_updater.get(), &HubUpdater::phaseChanged, this, &HubUpdateCardModel::onPhaseChanged);
    connect(m_updater.get(), &HubUpdater::changedHostKeysChanged, this, &HubUpdateCardModel::updateChanged);
    connect(m_updater.get(), &HubUpdater::isCheckingForUpdateChanged, this, &HubUpdateCardModel::updateChanged);
    connect(m_updater->progress(), &InstallProgress::logChanged, this, &HubUpdateCardModel::logChanged);
    // The installed-build lines are made from the page's info but notify through
    // availabilityChanged, so new info has to raise it too.
    connect(page, &HubPageModel::infoChanged, this, &HubUpdateCardModel::availabilityChanged);
    connect(page, &HubPageModel::gatesChanged, this, &HubUpdateCardModel::automaticChanged);
    connect(page, &HubPageModel::sessionChanged, this, &HubUpdateCardModel::hubHostChanged);
    connect(page, &HubPageModel::headerChanged, this, &HubUpdateCardModel::hubHostChanged);
    page->addClosingStep(this, [this](HubAPIClient client) { return closingStep(std::move(client)); });
    // The timer is only prepared here; setAutomatic() starts it once there is a setting to
    // describe.
    m_summaryClock.setInterval(m_options.summaryRefresh);
    connect(&m_summaryClock, &QTimer::timeout, this, &HubUpdateCardModel::automaticChanged);
    // An update already running sends no phase change to this new card, so its watcher is started
    // by hand.
    if (m_updater->phase() == HubUpdater::Phase::Running)
        watchHubUpdate();
}

HubUpdateCardModel::~HubUpdateCardModel() = default;

QCoro::Task<> HubUpdateCardModel::closingStep(HubAPIClient client)
{
    // The check runs beside the setting's read; the load ends once both have.
    QCoro::Task<> check = refreshAvailability();
    co_await loadAutomaticUpdates(std::move(client));
    co_await std::move(check);
}

// ---- rules

QString HubUpdateCardModel::installedBuild(const std::optional<HubInfo> &info)
{
    if (!info)
        return u"an unknown build"_s;
    // An empty build counts as missing: build "" with version "1.4" gives "1.4".
    if (info->build && !info->build->isEmpty())
        return *info->build;
    return info->version;
}

// An unanswered read gives nullopt, which makes the caller keep the setting it has. An answer that
// is empty, or has no `automatic` part, means the hub lacks the feature.
std::optional<HubUpdateCardModel::AutomaticUpdates>
HubUpdateCardModel::afterRead(const HubRequestResult<std::optional<HubSystemUpdate>> &read)
{
    if (!read.answered())
        return std::nullopt;
    const std::optional<HubSystemUpdate> &answer = *read.value;
    if (!answer || !answer->automatic)
        return AutomaticUpdates::notOnThisHub();
    return AutomaticUpdates::offered(*answer->automatic);
}

// Rethrows the error to get at its type, so `error` must not be null. A 409 without
// "update_unsupported" in its body, like any other error not singled out here, gets the general
// sentence.
QString HubUpdateCardModel::changeFailureSentence(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const HubAPIClient::ClientError &e) {
        if (e.isBadStatus() && e.status() == 409 && e.body().contains(u"update_unsupported"_s))
            return u"This hub’s updater isn’t installed, so it can’t update itself. Updating it once from here installs it."_s;
        if (e.isBadStatus() && e.status() == 403)
            return u"This home’s roles don’t let this computer change how the hub updates."_s;
    } catch (...) {
    }
    return hubErrorSentence(error);
}

// ---- work

QCoro::Task<> HubUpdateCardModel::refreshAvailability()
{
    if (!m_page)
        co_return;
    const std::optional<HubInfo> info = m_page->info();
    if (!info || m_updater->phase() == HubUpdater::Phase::Running)
        co_return;
    // Both locals outlive the card during the wait: `updater` keeps the shared object alive, and
    // `self` tells whether the members may still be touched.
    const QPointer<HubUpdateCardModel> self(this);
    const std::shared_ptr<HubUpdater> updater = m_updater;
    const HubUpdater::Availability answer = co_await updater->checkForUpdate(info->build);
    if (!self)
        co_return;
    // The answer replaces the earlier one even when an update started meanwhile.
    m_availability = answer;
    emit availabilityChanged();
}

void HubUpdateCardModel::startHubUpdate()
{
    if (!m_page)
        return;
    // The host is read from the page at this moment, so a changed address counts, while the id
    // stays the one the card was made with.
    m_updater->startUpdate(hubHost(), std::nullopt, m_hubID);
    // The phase change starts this page's watcher (onPhaseChanged).
}

void HubUpdateCardModel::forgetOldHostKey()
{
    m_updater->forgetChangedHostKeysLater();
}

QCoro::Task<> HubUpdateCardModel::loadAutomaticUpdates(HubAPIClient client)
{
    const HubRequestTicket read = m_settingReads.next();
    // Copied into the coroutine's frame, so the wait does not lean on the card's own member.
    const auto request = m_services.readSetting;
    const HubRequestResult<std::optional<HubSystemUpdate>> result = co_await read.run(client, request);
    if (result.dropped())
        co_return;
    // Any other failure changes nothing and says nothing.
    if (const std::optional<AutomaticUpdates> next = afterRead(result))
        setAutomatic(*next);
}

QCoro::Task<> HubUpdateCardModel::changeAutomaticUpdates(bool enabled)
{
    HubSession *session = m_page ? m_page->session() : nullptr;
    const std::optional<HubAPIClient> client = session ? session->client() : std::nullopt;
    if (!client) {
        emit automaticChanged(); // the switch shows the setting as it was
        co_return;
    }
    // The earlier failure goes before the new request, so its sentence does not stand beside a
    // fresh attempt.
    m_automaticError.reset();
    emit automaticChanged();
    // Changes are not serialized: each answer applies as it arrives.
    const QPointer<HubUpdateCardModel> self(this);
    const auto change = m_services.changeSetting;
    const auto send = [change, enabled](const HubAPIClient &c) { return change(c, enabled); };
    const HubFailureWording wording{{}, &HubUpdateCardModel::changeFailureSentence};
    const auto answer = co_await sendHubChange(this, *client, send, wording);
    if (!self || answer.dropped())
        co_return;
    // m_automatic is left as it was, so the signal brings the switch back to the last known
    // setting beside the error.
    if (answer.failed()) {
        m_automaticError = answer.sentence;
        emit automaticChanged();
        co_return;
    }
    // Two optionals are nested here: the first star takes the hub's answer, which may itself be
    // empty, and the second, below, the setting inside it.
    if (*answer.value) {
        setAutomatic(AutomaticUpdates::offered(**answer.value));
        co_return;
    }
    // Accepted without the setting: read it, rather than leave the switch on the old value.
    co_await loadAutomaticUpdates(*client);
}

QCoro::Task<> HubUpdateCardModel::watchHubUpdate()
{
    // The constructor and each change to Running may call this; a second watcher would load the
    // page twice.
    if (m_watching)
        co_return;
    m_watching = true;
    const QPointer<HubUpdateCardModel> self(this);
    const std::shared_ptr<HubUpdater> updater = m_updater;
    // The waits end with the card, which goes with its page: nothing is left to follow or reload.
    while (updater->phase() == HubUpdater::Phase::Running)
        co_await sleepFor(m_options.pollInterval, this);
    // Cleared before the reload delay, so an update started during that delay gets a watcher of
    // its own.
    m_watching = false;
    if (updater->phase() != HubUpdater::Phase::Done)
        co_return;
    // With the default options, an update that ends 300 ms after a look is noticed 700 ms later
    // and the page reloads about 5.7 s after the end.
    co_await sleepFor(m_options.reloadDelay, this);
    if (self && m_page)
        m_page->load();
}

void HubUpdateCardModel::onPhaseChanged()
{
    if (m_updater->phase() == HubUpdater::Phase::Running)
        watchHubUpdate();
    emit updateChanged();
    // showsAutomaticSection() depends on the phase as well, and its property notifies through this
    // signal.
    emit automaticChanged();
}

// The timer runs only while a setting is offered, as only then is there a summary that ages. The
// error sentence is not touched here; changeAutomaticUpdates() clears it.
void HubUpdateCardModel::setAutomatic(AutomaticUpdates value)
{
    m_automatic = std::move(value);
    if (m_automatic.kind == Offered)
        m_summaryClock.start();
    else
        m_summaryClock.stop();
    emit automaticChanged();
}

// ---- QML

QString HubUpdateCardModel::hubHost() const
{
    return m_page ? m_page->hub().host : QString();
}

QString HubUpdateCardModel::checkButtonText() const
{
    // The updater is shared, so a check begun from another page of the same hub shows here too.
    return m_updater->isCheckingForUpdate() ? texts().checking : texts().checkAgain;
}

QString HubUpdateCardModel::installedBuildText() const
{
    return installedBuild(m_page ? m_page->info() : std::nullopt);
}

QString HubUpdateCardModel::upToDateLine() const
{
    return u"Up to date — "_s + installedBuildText();
}

QString HubUpdateCardModel::installedLine() const
{
    return u"Installed: "_s + installedBuildText();
}

QString HubUpdateCardModel::newestLine() const
{
    return installedLine() + u" · newest "_s + m_availability.newest;
}

bool HubUpdateCardModel::showsAutomaticSection() const
{
    // Hidden until a read has settled the kind, and again while an update runs or its outcome is
    // on show.
    return m_updater->phase() == HubUpdater::Phase::Idle && m_automatic.kind != Unread;
}

bool HubUpdateCardModel::automaticEnabled() const
{
    // An offered setting that does not say whether it is enabled counts as off.
    return m_automatic.kind == Offered && m_automatic.setting.enabled.value_or(false);
}

QString HubUpdateCardModel::automaticValueText() const
{
    return automaticEnabled() ? u"On"_s : u"Off"_s;
}

bool HubUpdateCardModel::canSwitchAutomaticUpdates() const
{
    return m_page && hubgates::holds(m_page->gateInputs(), u"hub.update"_s);
}

QString HubUpdateCardModel::automaticSummary() const
{
    if (m_automatic.kind != Offered)
        return {};
    // The clock is asked on each call, so every automaticChanged from m_summaryClock yields a
    // sentence for the current time.
    return m_automatic.setting.summary(m_options.clock(), m_options.calendar).value_or(QString());
}

HubUpdateCardModel *HubUpdateCards::forPage(HubPageModel *page) const
{
    return HubUpdateCardModel::forPage(page);
}
