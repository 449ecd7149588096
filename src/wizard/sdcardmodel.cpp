/*
 * Drives the SD card page from a phase, a selected card and the facts read off that card. QML
 * calls and list changes from the card service alter the members and mostly end in update(), which
 * tells the view to read its properties again. A write goes from a button press through
 * confirmPrepare() to the coroutine prepare(), and on success to finish(); an already prepared
 * card reaches finish() through takeToPi(). appear() has to come first, since list changes and
 * writes are ignored while the page is not shown.
 */
#include "wizard/sdcardmodel.h"

#include "design/links.h"
#include "install/corvelkey.h"
#include "install/installerdigest.h"
#include "install/knownpis.h"

#include <QLoggingCategory>
#include <QUuid>

#include <algorithm>
#include <chrono>

Q_LOGGING_CATEGORY(lcSDCardPage, "corvel.wizard.sdcard")

QVariant SDCardChangesModel::data(const QModelIndex &index, int role) const
{
    // isValid() rules out negative rows; the size check covers an index kept from before the list
    // shrank.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const SDCardChange &row = m_rows.at(index.row());
    switch (role) {
    case Qt::UserRole:
        return row.icon;
    case Qt::UserRole + 1:
        return row.text;
    case Qt::UserRole + 2:
        return row.tone;
    }
    return {};
}

// These numbers must stay in step with the cases in data(): QML asks for a role by name, and
// data() receives only the number.
QHash<int, QByteArray> SDCardChangesModel::roleNames() const
{
    return {{Qt::UserRole, "icon"}, {Qt::UserRole + 1, "text"}, {Qt::UserRole + 2, "tone"}};
}

void SDCardChangesModel::setRows(const QList<SDCardChange> &rows)
{
    applyRows<SDCardChange>(m_rows, rows, [](const SDCardChange &row) { return QString::number(row.slot); });
}

SDCardPageTexts SDCardPageTexts::make()
{
    SDCardPageTexts t;
    t.imagerSteps = SDCardRules::imagerSteps();
    t.getImager = QStringLiteral("Get it here");
    t.getImagerAccessible = QStringLiteral("Download Raspberry Pi Imager");
    t.waitingStatus = QStringLiteral("No card with Raspberry Pi OS yet — Corvel picks one up on its own");
    t.systemCard = QStringLiteral("Raspberry Pi system card");
    t.thirtyTwoBitNote = QStringLiteral(
        "In Raspberry Pi Imager: choose your Pi, then under “Choose OS” pick Raspberry Pi OS (other) → Raspberry Pi OS "
        "Lite (64-bit). Set a username and password under “Edit Settings”, write the card, and put it back in this "
        "computer.");
    t.getImagerLink = QStringLiteral("Get Raspberry Pi Imager");
    t.needsUserNote = QStringLiteral(
        "In Raspberry Pi Imager: choose your Pi and this card, click “Edit Settings” before writing (older versions: "
        "the gear icon), set a username and password, and write the card again. Then put it back in this computer.");
    t.chooseAnotherCard = QStringLiteral("Choose another card");
    t.chooseAnother = QStringLiteral("Choose another");
    t.desktopNote = SDCardRules::desktopNote();
    t.networkLabel = QStringLiteral("Network name");
    t.networkPrompt = QStringLiteral("Your Wi-Fi network");
    t.passwordLabel = QStringLiteral("Password");
    t.passwordPrompt = QStringLiteral("Wi-Fi password");
    t.passwordFootnote =
        QStringLiteral("Converted to this network's key before writing, so the card never carries the password itself.");
    t.prepareAgain = QStringLiteral("Prepare it again");
    t.prepareCard = QStringLiteral("Prepare card");
    t.cancel = QStringLiteral("Cancel");
    t.tryAgain = QStringLiteral("Try again");
    t.back = QStringLiteral("Back");
    t.changesLabel = QStringLiteral("Changes to the card");
    t.zigbeeQuestion = QStringLiteral("What's Zigbee?");
    t.zigbeeParagraphs = {
        QStringLiteral("Zigbee is the radio used by most inexpensive smart-home kit — IKEA, Aqara, Philips Hue bulbs, "
                       "Sonoff switches, and nearly all cheap sensors. It needs no Wi-Fi and no cloud account."),
        QStringLiteral("The Pi can't speak Zigbee on its own, so it needs a small USB stick called a coordinator — "
                       "around £20. Plug it into the Pi and every Zigbee device in the house can join your hub."),
        QStringLiteral("Without one the hub still works: Matter and Wi-Fi devices connect directly, and you can add a "
                       "stick whenever you like — the hub notices it and sets Zigbee up on its own.")};
    t.preparing = QStringLiteral("Checking the hub installer and writing the card…");
    return t;
}

SDCardModel::SDCardModel(QObject *parent)
    : QObject(parent)
    , m_ownedSource(std::make_unique<UDisks2Source>())
{
    // The initializer list has already built m_ownedSource, so the raw pointer given to the
    // service is valid.
    m_service = new SDCardService(m_ownedSource.get(), this);
    init();
}

// m_ownedSource stays null here. The caller must keep the source alive for as long as the model,
// because the service works with the raw pointer.
SDCardModel::SDCardModel(DiskSource *source, QObject *parent)
    : QObject(parent)
{
    m_service = new SDCardService(source, this);
    init();
}

// The service is deleted by hand because QObject deletes its children in its own destructor, which
// runs after m_ownedSource has been destroyed as a member. Deleting a child also takes it off its
// parent's list, so it isn't deleted twice.
SDCardModel::~SDCardModel()
{
    m_wifiPassword.clear();
    // The service goes before the source it listens to.
    delete m_service;
    m_service = nullptr;
}

// Shared by both constructors. The loaders, clock and link opener set here are defaults that the
// setters can replace afterwards.
void SDCardModel::init()
{
    m_keyLoader = [] { return CorvelKey::ensure(); };
    m_digestSource = [](QPointer<QObject> owner) -> QCoro::Task<std::optional<QString>> {
        const InstallerDigest digest =
            co_await InstallerDigest::fetch(SourceHosting::current(), std::chrono::seconds(30), owner);
        // A missing digest is logged but doesn't end the run: prepare() hands the empty optional
        // on to the provisioner as it is.
        if (!digest.sha256)
            qCInfo(lcSDCardPage) << "installer not checked:" << digest.problem;
        co_return digest.sha256;
    };
    m_clock = [] { return QDateTime::currentDateTimeUtc(); };
    m_openLink = [](const QUrl &url) { Links::open(url); };
    connect(m_service, &SDCardService::bootVolumesChanged, this, &SDCardModel::bootVolumesChanged);
    connect(m_service, &SDCardService::serviceProblemChanged, this, &SDCardModel::update);
    update();
}

// The pointer is held in a QPointer and reads as null once the callbacks object is destroyed,
// which is why back() and finish() test it.
void SDCardModel::setCallbacks(StageCallbacks *callbacks)
{
    if (m_callbacks == callbacks)
        return;
    m_callbacks = callbacks;
    emit callbacksChanged();
}

// The rows are brought up to date before changed() goes out, so a handler that reads them finds
// them in step with the properties.
void SDCardModel::update()
{
    m_changes.setRows(SDCardRules::changesList(hasKey(), m_configuration));
    emit changed();
}

// --- derived values ------------------------------------------------------------------------

std::optional<SDBootVolume> SDCardModel::selectedVolume() const
{
    if (!m_selected)
        return std::nullopt;
    // A fresh lookup by name on each call returns the service's current data. A card that has left
    // the list counts as not selected even before bootVolumesChanged() resets m_selected.
    for (const SDBootVolume &volume : m_service->bootVolumes()) {
        if (volume.bsdName == *m_selected)
            return volume;
    }
    return std::nullopt;
}

int SDCardModel::panel() const
{
    return SDCardRules::panel(m_phase, hasSelection(), m_configuration);
}

WizardPanelHead SDCardModel::head() const
{
    const std::optional<SDBootVolume> volume = selectedVolume();
    return SDCardRules::head(SDCardPanel::Panel(panel()), m_alreadyPrepared,
                             volume ? std::optional<QString>(volume->volumeName) : std::nullopt, volumeCount());
}

QString SDCardModel::chosenCardLine() const
{
    const std::optional<SDBootVolume> volume = selectedVolume();
    return volume ? SDCardRules::chosenCardLine(*volume, m_configuration) : QString();
}

QString SDCardModel::wifiPasswordProblem() const
{
    // With Wi-Fi off the password isn't judged, since currentOptions() would leave it out anyway.
    if (!m_configureWiFi || SDCardRules::isUsableWiFiPassword(m_wifiPassword))
        return {};
    return SDCardRules::wifiPasswordProblemText();
}

QString SDCardModel::primaryTitle() const
{
    return m_alreadyPrepared ? QStringLiteral("Take it to the Pi") : QStringLiteral("Prepare card");
}

bool SDCardModel::primaryEnabled() const
{
    if (!hasSelection() || m_isPreparing)
        return false;
    // Handing on a prepared card writes nothing, so the Wi-Fi fields don't hold it back.
    if (m_alreadyPrepared)
        return true;
    return !wifiNeedsName() && wifiPasswordProblem().isEmpty();
}

// Writing a prepared card again does depend on the Wi-Fi fields. With Wi-Fi on and the network
// name missing, this is false while primaryEnabled() is still true for the same card.
bool SDCardModel::prepareAgainEnabled() const
{
    return m_alreadyPrepared && hasSelection() && !m_isPreparing && !wifiNeedsName() && wifiPasswordProblem().isEmpty();
}

QString SDCardModel::actionHint() const
{
    // One hint at a time: a missing name comes before a password problem, and the text is empty
    // when neither applies.
    if (wifiNeedsName())
        return QStringLiteral("Enter the network name, or turn Wi-Fi back off.");
    return wifiPasswordProblem();
}

QString SDCardModel::confirmationMessage() const
{
    return SDCardRules::confirmationMessage(m_configureWiFi, m_wifiSSID, hasKey());
}

bool SDCardModel::showsChanges() const
{
    // After a failed write the card can still be selected, but the phase is then Failed and the
    // list stays hidden.
    return m_phase == SDCardPhase::Configure && hasSelection() && !SDCardRules::cardNeedsRewrite(m_configuration);
}

// Leaves installerSHA256 unset; prepare() fills it in once the digest check has ended. With Wi-Fi
// off the name and password keep their defaults, while the country is set either way.
SDProvisioner::Options SDCardModel::currentOptions(const QString &installID) const
{
    SDProvisioner::Options options;
    if (m_configureWiFi) {
        // "  Home " goes out as "Home". The password is passed on exactly as typed, since a space
        // can be part of it.
        options.wifiSSID = SDCardRules::trimSpacesAndTabs(m_wifiSSID);
        options.wifiPassword = m_wifiPassword;
    }
    options.wifiCountry = SDCardRules::wifiCountry(m_locale);
    options.authorizedKey = m_authorizedKey;
    options.installID = installID;
    return options;
}

// --- lifecycle -----------------------------------------------------------------------------

void SDCardModel::appear()
{
    if (m_shown)
        return;
    m_shown = true;
    // Numbers this showing so that late work can be matched to it. If a load starts in showing 1
    // and the page goes and returns as showing 2, m_shown is true again but the numbers differ,
    // and the load is dropped.
    const quint64 showing = ++m_showing;
    m_service->start();

    QPointer<SDCardModel> self(this);
    // The lambda takes its state as parameters, which are copied into the coroutine's frame.
    // Captures would live in the lambda object, which is gone once appear() returns, while the
    // load may still be waiting.
    auto load = [](QPointer<SDCardModel> self, quint64 showing, KeyLoader loader) -> QCoro::Task<> {
        const std::optional<QString> key = co_await loader();
        // A load that ends after the page went is dropped.
        if (!self || !self->m_shown || self->m_showing != showing)
            co_return;
        self->m_authorizedKey = key;
        // The key can arrive when the page is already on screen, and the change rows and the
        // confirmation text depend on it.
        self->update();
    };
    // A QCoro task starts at once and runs on when its Task object is dropped, so the result
    // needn't be kept.
    load(self, showing, m_keyLoader);
}

void SDCardModel::disappear()
{
    if (!m_shown)
        return;
    // Cleared before the service stops, so that a list change signalled during stop() is ignored
    // by bootVolumesChanged().
    m_shown = false;
    m_service->stop();
    // The selection, the network name and the Wi-Fi switch are kept for the next showing; the
    // password and an open confirmation are not.
    m_wifiPassword.clear();
    m_showsConfirmation = false;
    update();
}

// --- choosing a card -----------------------------------------------------------------------

void SDCardModel::bootVolumesChanged()
{
    if (!m_shown)
        return;
    const QList<SDBootVolume> volumes = m_service->bootVolumes();
    // A selected card that left the list is dropped, and no other card is picked in its place.
    if (m_selected) {
        const bool listed = std::any_of(volumes.cbegin(), volumes.cend(),
                                        [this](const SDBootVolume &v) { return v.bsdName == *m_selected; });
        if (!listed)
            m_selected.reset();
    }
    // The first card to arrive moves Waiting to Configure, and the last one to leave moves it
    // back. Failed is left alone, so an error stays up until tryAgain().
    if (m_phase == SDCardPhase::Waiting && !volumes.isEmpty())
        m_phase = SDCardPhase::Configure;
    if (m_phase == SDCardPhase::Configure && volumes.isEmpty())
        m_phase = SDCardPhase::Waiting;
    // Runs even when the selection is the same, so that changed contents of the card reach the
    // page.
    readSelection();
}

void SDCardModel::readSelection()
{
    const std::optional<SDBootVolume> volume = selectedVolume();
    if (!volume) {
        // Both facts belong to the selected card and are reset together, so nothing read off an
        // earlier card remains.
        m_configuration.reset();
        m_alreadyPrepared = false;
    } else {
        m_configuration = SDCardConfiguration::read(*volume, m_locale);
        m_alreadyPrepared = SDProvisioner::isPrepared(*volume);
        // Only an empty field is filled from the card, so a name the user typed survives the
        // repeated reads that list changes cause.
        if (m_wifiSSID.isEmpty())
            m_wifiSSID = m_configuration->wifiSSID.value_or(QString());
    }
    update();
}

void SDCardModel::select(const QString &bsdName)
{
    if (m_isPreparing || m_phase != SDCardPhase::Configure)
        return;
    const QList<SDBootVolume> volumes = m_service->bootVolumes();
    // The name comes from the view and may be out of date, so one that is no longer listed is
    // ignored.
    if (std::none_of(volumes.cbegin(), volumes.cend(), [&](const SDBootVolume &v) { return v.bsdName == bsdName; }))
        return;
    m_selected = bsdName;
    // Wi-Fi entries made for one card aren't carried over to the next. The name has to be cleared
    // before readSelection(), which would otherwise keep it instead of taking the new card's own.
    // Picking the same card again clears the entries too.
    m_wifiSSID.clear();
    m_wifiPassword.clear();
    m_configureWiFi = false;
    readSelection();
}

void SDCardModel::chooseAnother()
{
    if (m_isPreparing)
        return;
    // The Wi-Fi fields stay as they are here; select() clears them with the next pick.
    m_selected.reset();
    readSelection();
}

void SDCardModel::toggleWiFi()
{
    m_configureWiFi = !m_configureWiFi;
    update();
}

void SDCardModel::setWifiSSID(const QString &ssid)
{
    // Also ends the round trip of a two-way binding, where changed() makes the view read the name
    // and write the same value back.
    if (m_wifiSSID == ssid)
        return;
    m_wifiSSID = ssid;
    update();
}

void SDCardModel::setWifiPassword(const QString &password)
{
    if (m_wifiPassword == password)
        return;
    // No property exposes the password, only whether it is usable. The view is therefore told when
    // that answer flips, not at each keystroke.
    const bool wasUsable = SDCardRules::isUsableWiFiPassword(m_wifiPassword);
    m_wifiPassword = password;
    if (wasUsable != SDCardRules::isUsableWiFiPassword(m_wifiPassword))
        update();
}

// --- actions -------------------------------------------------------------------------------

void SDCardModel::pressPrimary()
{
    // Checked here as well, because the call need not come from a button that the view has
    // disabled.
    if (!primaryEnabled())
        return;
    if (m_alreadyPrepared) {
        takeToPi();
        return;
    }
    m_showsConfirmation = true;
    update();
}

void SDCardModel::pressPrepareAgain()
{
    if (!prepareAgainEnabled())
        return;
    m_showsConfirmation = true;
    update();
}

void SDCardModel::confirmPrepare()
{
    if (!m_showsConfirmation)
        return;
    // Closed before the write starts, so a second press finds no open confirmation and returns
    // above.
    m_showsConfirmation = false;
    update();
    prepare();
}

void SDCardModel::dismissConfirmation()
{
    if (!m_showsConfirmation)
        return;
    m_showsConfirmation = false;
    update();
}

QCoro::Task<> SDCardModel::prepare()
{
    // A copy from before the wait, kept to compare with the selection after it.
    const std::optional<SDBootVolume> chosen = selectedVolume();
    if (!chosen || m_isPreparing || !m_shown)
        co_return;
    m_errorText.reset();
    // One ID for both places: it goes into the options for the card and, through finish(), into
    // the saved record.
    const QString installID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // The values as confirmed: the key as loaded by now, the Wi-Fi fields as they stand.
    SDProvisioner::Options options = currentOptions(installID);
    // Set before the wait, it keeps select(), chooseAnother(), takeToPi() and a second prepare()
    // from acting until the check has ended.
    m_isPreparing = true;
    update();

    QPointer<SDCardModel> self(this);
    const quint64 showing = m_showing;
    const DigestSource source = m_digestSource; // outlives the model while the check runs
    const std::optional<QString> digest = co_await source(self.data());
    // The model may have been destroyed during the wait, so no member may be touched before this
    // test.
    if (!self)
        co_return;
    // Reset ahead of the checks below, so that the page becomes usable again on each path out,
    // including the one that writes nothing.
    m_isPreparing = false;
    // Write only the card that was confirmed, and only while the page still shows it.
    const std::optional<SDBootVolume> volume = selectedVolume();
    // From here on the write uses volume, the list's current entry, and chosen serves only the
    // comparison. m_showing catches a page that went and came back during the wait, when m_shown
    // alone would read true.
    if (!m_shown || m_showing != showing || !volume || volume->bsdName != chosen->bsdName) {
        qCInfo(lcSDCardPage) << "the card or the page went before the write; nothing written";
        update();
        co_return;
    }
    options.installerSHA256 = digest;

    QStringList narration;
    try {
        // There is no co_await between the checks above and this call, so the coroutine gives the
        // event loop no turn in which the selection could change.
        narration = SDProvisioner::provision(*volume, options);
    } catch (const SDProvisioner::ProvisionError &error) {
        // The log gets the kind of error as a number; the description goes to the page. m_selected
        // is kept, so tryAgain() returns to the same card if it is still listed.
        qCInfo(lcSDCardPage) << "card" << volume->bsdName << "not prepared:" << int(error.kind());
        m_errorText = error.description();
        m_phase = SDCardPhase::Failed;
        update();
        co_return;
    }
    qCInfo(lcSDCardPage) << "card" << volume->bsdName << "prepared";
    rememberPi();
    // volume is a copy, so a change to the service's list during the refresh doesn't alter what
    // finish() receives.
    m_service->refresh(*volume);
    finish(*volume, narration, installID);
}

void SDCardModel::takeToPi()
{
    const std::optional<SDBootVolume> volume = selectedVolume();
    if (!volume || m_isPreparing)
        return;
    rememberPi();
    const QStringList narration = SDProvisioner::inspect(*volume);
    // No new ID is made for a card that isn't written: the record takes the one found on the card,
    // or none.
    finish(*volume, narration, SDProvisioner::existingCardID(*volume));
}

void SDCardModel::rememberPi() const
{
    // usableUserName() has to return nothing when there is no configuration, because
    // m_configuration is dereferenced below without a test of its own.
    const std::optional<QString> user = SDCardRules::usableUserName(m_configuration);
    if (!user)
        return;
    // A card with host name "attic" is remembered as "attic.local"; one without a host name
    // becomes "raspberrypi.local".
    const QString base = m_configuration->hostName.value_or(QStringLiteral("raspberrypi"));
    KnownPi pi;
    pi.host = base + QStringLiteral(".local");
    pi.user = *user;
    pi.hostname = base;
    pi.usesCorvelKey = hasKey();
    pi.lastSeen = m_clock();
    KnownPis::remember(pi);
}

// Common end of a fresh write and of a hand-on. The card's details come from the volume passed in,
// the user and host name from the configuration last read.
void SDCardModel::finish(const SDBootVolume &volume, const QStringList &narration,
                         const std::optional<QString> &installID)
{
    SDPreparedCard card;
    card.wholeDiskBSDName = volume.wholeDiskBSDName;
    card.volumeBSDName = volume.bsdName;
    card.volumeName = volume.volumeName;
    card.volumeURL = volume.url;
    card.narration = narration;
    card.userName = SDCardRules::usableUserName(m_configuration);
    card.hostName = m_configuration ? m_configuration->hostName : std::nullopt;
    card.preparedAt = m_clock();
    card.installID = installID;
    card.volumeUUID = volume.volumeUUID;
    // Saved before anyone is told, so the record has been through savePending() by the time the
    // signal and the callback move the wizard on.
    card.savePending();
    emit prepared(card);
    if (m_callbacks)
        m_callbacks->prepared(card);
}

// Only returns to the Configure phase and clears the error; a new write still needs a button press
// and a confirmation.
void SDCardModel::tryAgain()
{
    if (m_phase != SDCardPhase::Failed)
        return;
    m_errorText.reset();
    m_phase = SDCardPhase::Configure;
    update();
}

void SDCardModel::back()
{
    if (m_callbacks)
        m_callbacks->back();
}

void SDCardModel::openImagerDownload()
{
    m_openLink(SDCardRules::imagerDownloadURL());
}
