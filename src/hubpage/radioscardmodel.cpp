/*
 * Runs the change of a hub's radio mode and gives QML the state of the radios card. The switch
 * holds the choice, the last reported mode, the running flag and the failure; the card model holds
 * only pointers and works its values out at each read. News from the page goes to the switch,
 * which may move the choice, and to the model, which emits changed so that bindings read again.
 * The running flag ties the parts together: while it is set, hub reports, loads and the picker
 * leave the choice alone.
 */
#include "hubpage/radioscardmodel.h"

#include "hubpage/hubpagemodel.h"
#include "platform/sleepfor.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

// ---- HubRadioSwitch ---------------------------------------------------------------------------

HubRadioSwitch *HubRadioSwitch::of(HubPageModel *page)
{
    if (!page)
        return nullptr;
    if (auto *existing = page->findChild<HubRadioSwitch *>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new HubRadioSwitch(page);
}

HubRadioSwitch::HubRadioSwitch(HubPageModel *page) : QObject(page), m_page(page)
{
    // The application's, not the page's: the wait outlives the page.
    m_sleep = [](std::chrono::milliseconds wait) { return sleepFor(wait, QCoreApplication::instance()); };
    connect(page, &HubPageModel::infoChanged, this, &HubRadioSwitch::followHub);
    connect(page, &HubPageModel::loadAnswered, this, &HubRadioSwitch::takeLoadedMode);
    // The failure goes with the next settled load.
    connect(page, &HubPageModel::loadSettled, this, [this] { setFailure({}); });
    // The page may already hold a report when the switch is made, so it is taken up once by hand;
    // with m_hubMode still empty, a reported mode is adopted at once.
    followHub();
}

void HubRadioSwitch::setFailure(const QString &failure)
{
    if (failure == m_failure)
        return;
    m_failure = failure;
    emit failureChanged();
    // The card model listens to changed alone and notifies its failure property through it, so
    // failureChanged by itself would not refresh the card.
    emit changed();
}

std::optional<HubRadio> HubRadioSwitch::radio() const
{
    if (!m_page)
        return std::nullopt;
    const std::optional<HubInfo> info = m_page->info();
    return info ? info->radio : std::nullopt;
}

bool HubRadioSwitch::differs() const
{
    const std::optional<HubRadio> current = radio();
    // Without a reported radio there is nothing to differ from, and the result is false.
    return current && current->mode != m_mode;
}

void HubRadioSwitch::choose(const QString &mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    emit changed();
}

void HubRadioSwitch::followHub()
{
    const std::optional<HubRadio> current = radio();
    const std::optional<QString> hubMode = current ? std::optional(current->mode) : std::nullopt;
    // Example: the last report and the choice are "auto" and the hub now says "zigbee", so the
    // choice becomes "zigbee". Had the user picked "matter", it stays "matter". When a report has
    // no radio, m_hubMode empties and the choice stays, but the next reported mode counts as
    // settled and replaces it unless a switch runs.
    if (hubMode != m_hubMode) {
        // Settled before this report (or nothing reported yet): the choice goes with the hub.
        const bool settled = !m_hubMode || m_mode == *m_hubMode;
        // Must come after settled is worked out, which compares the choice with the previous
        // report.
        m_hubMode = hubMode;
        if (hubMode && settled && !m_switching)
            m_mode = *hubMode;
    }
    // Sent even when the choice did not move: differs() reads the page, so its result may be new
    // all the same.
    emit changed();
}

void HubRadioSwitch::takeLoadedMode()
{
    const std::optional<HubRadio> current = radio();
    // A load that answers while a switch runs leaves the choice as it is, so a hub that came back
    // in another mode still shows as differing once the switch ends.
    if (!current || m_switching || m_mode == current->mode)
        return;
    m_mode = current->mode;
    emit changed();
}

void HubRadioSwitch::setSwitching(bool switching)
{
    if (switching == m_switching)
        return;
    m_switching = switching;
    emit changed();
}

QCoro::Task<> HubRadioSwitch::apply()
{
    if (m_switching || !m_page || !m_page->session())
        co_return;
    const std::optional<HubAPIClient> client = m_page->session()->client();
    if (!client)
        co_return;
    // The early returns above come before the flag is set and have nothing to undo; from here on,
    // both ways out clear it if the switch still exists.
    setSwitching(true);
    // Nothing here belongs to the page: the change, the wait and the reload run to their end when
    // the page goes (another hub selected). Only copies are used after the first wait.
    QPointer<HubRadioSwitch> self(this);
    const QPointer<HubPageModel> page = m_page;
    const Sleep sleep = m_sleep;
    const std::chrono::milliseconds settleWait = m_settleWait;
    const QString mode = m_mode;
    const auto send = [mode](const HubAPIClient &c) { return c.setRadioMode(mode); };
    const HubFailureWording wording;
    const auto sent = co_await sendHubChange(nullptr, *client, send, wording);
    if (!sent.answered()) {
        // A change that was neither answered nor failed leaves no sentence, yet the flag is still
        // cleared below.
        if (self && sent.failed())
            setFailure(sent.sentence);
        if (self)
            setSwitching(false);
        co_return;
    }
    co_await sleep(settleWait);
    // A page that went has nothing left to load into.
    if (page)
        co_await page->load();
    if (self)
        setSwitching(false);
}

QCoro::Task<> HubRadioSwitch::retryBoth()
{
    // Tested here as well as in apply(), because choose() would otherwise move the choice under a
    // running switch.
    if (m_switching)
        co_return;
    // Must come first, as apply() copies m_mode. The choice stays "both" if the change fails, so
    // it can be applied again.
    choose(radiosrules::kModeBoth);
    co_await apply();
}

// ---- RadiosCardModel --------------------------------------------------------------------------

RadiosCardModel::RadiosCardModel(QObject *parent) : QObject(parent) {}

void RadiosCardModel::setPage(HubPageModel *page)
{
    if (page == m_page)
        return;
    // Cuts the old page and its switch, so their signals no longer refresh this card. Both
    // pointers are null if the old page was destroyed, and its connections went with it.
    if (m_page)
        disconnect(m_page, nullptr, this, nullptr);
    if (m_switch)
        disconnect(m_switch, nullptr, this, nullptr);
    m_page = page;
    // A null page gives a null switch, and the getters then fall back to their defaults.
    m_switch = HubRadioSwitch::of(page);
    // The page's signal covers the hub's values; the switch's signal covers the choice, the
    // running flag and the failure.
    if (m_page)
        connect(m_page, &HubPageModel::infoChanged, this, &RadiosCardModel::changed);
    if (m_switch)
        connect(m_switch, &HubRadioSwitch::changed, this, &RadiosCardModel::changed);
    emit pageChanged();
    emit changed();
}

std::optional<HubRadio> RadiosCardModel::radio() const
{
    return m_switch ? m_switch->radio() : std::nullopt;
}

std::optional<HubZigbeeStatus> RadiosCardModel::zigbee() const
{
    const std::optional<HubInfo> info = m_page ? m_page->info() : std::nullopt;
    return info ? info->zigbee : std::nullopt;
}

QString RadiosCardModel::healthLine() const
{
    const std::optional<HubRadio> r = radio();
    return r ? radiosrules::healthLine(*r, zigbee()) : QString();
}

bool RadiosCardModel::needsAttention() const
{
    const std::optional<HubRadio> r = radio();
    return r && radiosrules::needsAttention(*r, zigbee());
}

QList<HubFactRow> RadiosCardModel::statusRows() const
{
    const std::optional<HubRadio> r = radio();
    return r ? radiosrules::statusRows(*r, zigbee()) : QList<HubFactRow>();
}

bool RadiosCardModel::showsPressure() const
{
    const std::optional<HubRadio> r = radio();
    return r && r->pressure;
}

HubRadioNotice RadiosCardModel::pressureWarning() const
{
    const std::optional<HubRadio> r = radio();
    return r && r->pressure ? radiosrules::memoryPressureWarning(*r->pressure) : HubRadioNotice();
}

bool RadiosCardModel::showsStandDownReport() const
{
    const std::optional<HubRadio> r = radio();
    return r && radiosrules::showsStandDownReport(*r);
}

HubRadioNotice RadiosCardModel::standDownReport() const
{
    const std::optional<HubRadio> r = radio();
    // Needs only a stand-down in the report, whereas showsStandDownReport() also looks at its
    // flags, so a notice can be filled while the card is told not to show it.
    return r && r->standDown ? radiosrules::radioStandDownReport(*r->standDown) : HubRadioNotice();
}

bool RadiosCardModel::canRunBoth() const
{
    const std::optional<HubRadio> r = radio();
    return r && r->canRunBoth;
}

QList<HubRadioModeOption> RadiosCardModel::modeOptions() const
{
    const std::optional<HubRadio> r = radio();
    // Without a radio the rules get a default HubRadio, and the three fixed modes are still
    // listed.
    return radiosrules::modeOptions(r.value_or(HubRadio()));
}

QString RadiosCardModel::radioMode() const
{
    return m_switch ? m_switch->mode() : radiosrules::kModeAuto;
}

void RadiosCardModel::setRadioMode(const QString &mode)
{
    // The picker is locked during a switch, so the mode on show stays the one that apply() copied
    // and sent.
    if (m_switch && !m_switch->isSwitching())
        m_switch->choose(mode);
}

bool RadiosCardModel::modeDiffers() const
{
    return m_switch && m_switch->differs();
}

bool RadiosCardModel::isSwitching() const
{
    return m_switch && m_switch->isSwitching();
}

HubRadioModeExplanation RadiosCardModel::explanation() const
{
    return radiosrules::radioModeExplanation(radioMode());
}

void RadiosCardModel::applyRadioMode()
{
    // The returned task is dropped on purpose of the call: a QCoro task starts at once and runs on
    // without its handle, and progress reaches the card through changed.
    if (m_switch)
        m_switch->apply();
}

void RadiosCardModel::retryBothRadios()
{
    if (m_switch)
        m_switch->retryBoth();
}
