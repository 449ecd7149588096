/*
 * Backs the start page of the set-up: it offers unfinished installs and prepared cards to resume,
 * lists hubs found on the network, and hands the user's choice to the StageCallbacks.
 * setWizardServices supplies the browser and the hub store, which m_found follows together.
 * loadResumables reads both saved records at one moment, and the card texts and the open and
 * discard actions work from what it read, so until it has run there is nothing to resume. Without
 * callbacks the choices do nothing.
 */
#include "wizard/targetpickermodel.h"

#include "connection/bonjourbrowser.h"
#include "connection/hubstore.h"
#include "wizard/relativetime.h"
#include "wizard/setupjourney.h"
#include "wizard/wizardservices.h"

ResumeCardTexts ResumeCardTexts::forInstall(const PendingPiInstall &install, const QDateTime &now)
{
    ResumeCardTexts t;
    t.icon = QStringLiteral("shippingbox");
    // Only the total comes from the step list. The 3 is written out and stands for "It installs
    // itself", so it needs changing by hand if the steps are renumbered; the same goes for the 2
    // in forCard.
    t.step = QStringLiteral("Installing · step 3 of %1").arg(journeys::steps(SetupJourney::Ssh).size());
    t.title = QStringLiteral("Carry on watching your install");
    t.message = install.board.value_or(QStringLiteral("A Raspberry Pi")) + QStringLiteral(" at ") + install.host
        + QStringLiteral(" started installing the hub ") + relativeTimeText(install.startedAt, now)
        + QStringLiteral(". It runs on the Pi, so it has carried on without this window — open it to see how far "
                         "it has got.");
    t.discardTitle = QStringLiteral("Stop watching this install?");
    t.discardMessage = QStringLiteral(
        "Corvel will forget it and stop checking on the Pi.\n\n"
        "The install itself carries on — it runs on the Pi, not here — and the hub turns up under \"Found on your "
        "network\" when it finishes. But this offer won't come back: following the setup again means starting "
        "from finding the Pi.");
    t.discardAction = QStringLiteral("Stop watching it");
    t.discardLabel = QStringLiteral("Stop watching this install");
    t.discardKeep = QStringLiteral("Keep it");
    return t;
}

ResumeCardTexts ResumeCardTexts::forCard(const SDPreparedCard &card, const QDateTime &now)
{
    ResumeCardTexts t;
    t.icon = QStringLiteral("hourglass");
    t.step = QStringLiteral("Card prepared · step 2 of %1 next").arg(journeys::steps(SetupJourney::Card).size());
    t.title = QStringLiteral("Carry on setting up your hub");
    // The name and the age are joined in as they are, and relativeTimeText measures the age
    // against the caller's `now`, not the current time.
    t.message = QStringLiteral("You prepared “") + card.volumeName + QStringLiteral("” ")
        + relativeTimeText(card.preparedAt, now)
        + QStringLiteral(". Put it in the Pi and Corvel picks up where it left off — the card doesn't need "
                         "preparing again.");
    t.discardTitle = QStringLiteral("Stop setting up this card?");
    // The same words as SDFirstBootRules::discardMessage; keep the two alike. The quoted heading
    // is the text of foundHeading.
    t.discardMessage = QStringLiteral(
        "Corvel will forget it and stop watching for the Pi.\n\n"
        "Nothing on the card changes — it still installs the hub by itself the next time the Pi is powered on, and "
        "the hub turns up under \"Found on your network\" when it does. But this offer won't come back: following "
        "the setup again means preparing a card from the start.");
    t.discardAction = QStringLiteral("Stop setting it up");
    t.discardLabel = QStringLiteral("Stop setting this up");
    t.discardKeep = QStringLiteral("Keep it");
    return t;
}

// The default clock gives UTC. loadResumables calls it once for each load and uses that one value
// for both records.
TargetPickerModel::TargetPickerModel(QObject *parent)
    : QObject(parent)
    , m_clock([] { return QDateTime::currentDateTimeUtc(); })
{
}

void TargetPickerModel::setBrowser(BonjourBrowser *browser)
{
    // Setting the same browser again neither restarts the list nor sends a signal.
    if (m_browser == browser)
        return;
    m_browser = browser;
    // follow gets both sources each time, since the browser and the store may be set in either
    // order and one may still be null. setHubStore does the same from its side.
    m_found.follow(m_browser, m_store);
    emit sourcesChanged();
}

void TargetPickerModel::setHubStore(HubStore *store)
{
    if (m_store == store)
        return;
    m_store = store;
    m_found.follow(m_browser, m_store);
    emit sourcesChanged();
}

WizardServices *TargetPickerModel::wizardServices() const
{
    return m_wizardServices;
}

void TargetPickerModel::setWizardServices(WizardServices *services)
{
    if (m_wizardServices == services)
        return;
    // Stored before the two setters run, because each of them can emit sourcesChanged and a
    // listener should then already read the new services. At the first of those signals the store
    // is still the old one. Null services clear both sources.
    m_wizardServices = services;
    setBrowser(services ? services->browser() : nullptr);
    setHubStore(services ? services->hubStore() : nullptr);
    // Needed even though the setters emit too: they stay silent when the new services hold the
    // same browser and store.
    emit sourcesChanged();
}

void TargetPickerModel::setCallbacks(StageCallbacks *callbacks)
{
    if (m_callbacks == callbacks)
        return;
    m_callbacks = callbacks;
    emit callbacksChanged();
}

ResumeCardTexts TargetPickerModel::installCard() const
{
    // The age is counted up to m_readAt, not to the moment of the call, so the text stays the same
    // until loadResumables runs again. Without a pending install the result is a default-made,
    // blank set of texts. cardCard works the same way.
    return m_pendingInstall ? ResumeCardTexts::forInstall(*m_pendingInstall, m_readAt) : ResumeCardTexts();
}

ResumeCardTexts TargetPickerModel::cardCard() const
{
    return m_pendingCard ? ResumeCardTexts::forCard(*m_pendingCard, m_readAt) : ResumeCardTexts();
}

QString TargetPickerModel::title()
{
    return QStringLiteral("Set up a Vantory Hub");
}

QString TargetPickerModel::subtitle()
{
    return QStringLiteral("A hub owns your devices — Matter, Zigbee, and MQTT — so the whole family can control "
                          "the home. It runs on a Raspberry Pi on your network, with no cloud.");
}

QString TargetPickerModel::foundHeading()
{
    return QStringLiteral("Found on your network");
}

PathCardTexts TargetPickerModel::sdCardPath()
{
    return {QStringLiteral("sdcard"), QStringLiteral("An SD card for a Pi that isn't set up yet"),
            QStringLiteral("Put in a card with Raspberry Pi OS — a blank one is fine, Corvel shows you how to write "
                           "it. Then it goes in the Pi, power on, and the hub installs itself."),
            QStringLiteral("Prepare a card")};
}

PathCardTexts TargetPickerModel::runningPiPath()
{
    return {QStringLiteral("wifi.router"), QStringLiteral("A Raspberry Pi that's already running"),
            QStringLiteral("Corvel finds it on your network and hands it the install over SSH — any Pi, or a "
                           "Debian-like machine. Needs SSH on and the account's password, once."),
            QStringLiteral("Find my Pi")};
}

// Call this to refresh the offers and their ages. All three members are set before the signal, so
// a listener that rebuilds the cards sees records and time that belong together.
void TargetPickerModel::loadResumables()
{
    // Both loaders offer a record while it is under the resume window and never touch the file.
    m_readAt = m_clock();
    m_pendingCard = SDPreparedCard::loadPending(m_readAt);
    m_pendingInstall = PendingPiInstall::load(m_readAt);
    emit resumablesChanged();
}

void TargetPickerModel::discardPendingInstall()
{
    // Clears the saved record as well as the copy in memory; with only the copy gone, the next
    // loadResumables would bring the offer back. The signal comes last so that listeners find it
    // gone. The install on the Pi is not touched.
    PendingPiInstall::clear();
    m_pendingInstall.reset();
    emit resumablesChanged();
}

void TargetPickerModel::discardPendingCard()
{
    // Same order as for the install: saved record, copy, signal. Nothing is written to the card
    // itself.
    SDPreparedCard::clearPending();
    m_pendingCard.reset();
    emit resumablesChanged();
}

void TargetPickerModel::openPendingInstall()
{
    // Opening keeps the record, so the offer remains if the user comes back to this page.
    // openPendingCard does the same.
    if (m_callbacks && m_pendingInstall)
        m_callbacks->resumePiInstall(*m_pendingInstall);
}

void TargetPickerModel::openPendingCard()
{
    if (m_callbacks && m_pendingCard)
        m_callbacks->resumeFirstBoot(*m_pendingCard);
}

void TargetPickerModel::pickPi()
{
    if (m_callbacks)
        m_callbacks->pickPi();
}

void TargetPickerModel::pickSDCard()
{
    if (m_callbacks)
        m_callbacks->pickSDCard();
}

void TargetPickerModel::claim(int row)
{
    // The row number comes from outside and may no longer fit the list, which changes as hubs come
    // and go, so it is checked against the present row count.
    if (!m_callbacks || row < 0 || row >= m_found.rowCount())
        return;
    const FoundHubRow &found = m_found.rows().at(row);
    // `claimed` may be unknown, and unknown counts as not claimed, so such a hub can still be
    // tried. A hub that is saved here or known to be claimed is ignored.
    if (!found.saved && !found.hub.claimed.value_or(false))
        m_callbacks->claimDiscovered(found.hub);
}

void TargetPickerModel::open(int row)
{
    // The same guard as in claim. The two never both act on one row: claim takes only unsaved hubs
    // and open only saved ones, while an unsaved hub known to be claimed gets neither.
    if (!m_callbacks || row < 0 || row >= m_found.rowCount())
        return;
    const FoundHubRow &found = m_found.rows().at(row);
    // Only a hub saved by its id is opened, and by that id, never by its service name.
    if (found.saved && found.hub.hubID)
        m_callbacks->openSavedHub(*found.hub.hubID);
}
