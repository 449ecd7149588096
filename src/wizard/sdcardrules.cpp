/*
 * Turns the state of the SD card page into the panel to show and the words on it. Each result is
 * computed from the arguments and fixed texts, and nothing is kept between calls, so the order of
 * calls does not matter. A card's configuration may be absent in these functions; that counts as
 * not known, and never as a reason to turn the card down. panel() picks the panel and head() words
 * its heading, while cardNeedsRewrite() tests the same two card faults as panel(), so a change to
 * one belongs in the other as well.
 */
#include "wizard/sdcardrules.h"

#include "design/tones.h"
#include "install/sshinstaller.h"

#include <QUrl>

namespace SDCardRules {

namespace {

// Shared by volumeLine() and chosenCardLine(), so a card without a description reads the same in
// the list and once it is chosen.
const QString kSystemCard = QStringLiteral("Raspberry Pi system card");

// QChar::isSpace() would also match line breaks and no-break spaces, which the trimming has to
// leave in place.
bool isSpaceOrTab(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// An SSID that is present but empty still counts as a network. Callers check that the
// configuration exists before they dereference it for this call.
bool hasNetwork(const SDCardConfiguration &configuration)
{
    return configuration.wifiSSID.has_value();
}

} // namespace

// Two indices close in from the ends and the text between them is copied once. For a tab, a space,
// "My Net" and a space, the size is 9, from stops at 2 and to at 8, so mid(2, 6) gives "My Net".
// The inner space stays.
QString trimSpacesAndTabs(const QString &text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && isSpaceOrTab(text.at(from)))
        ++from;
    // In a text of nothing but blanks the first loop ends with from equal to to, so this loop does
    // not run and the result is empty. The bound also keeps at(to - 1) inside the text.
    while (to > from && isSpaceOrTab(text.at(to - 1)))
        --to;
    return text.mid(from, to - from);
}

// A German locale for Germany gives "DE". A region code of three digits already fails the length
// check and gives "US".
QString wifiCountry(const QLocale &locale)
{
    const QString code = QLocale::territoryToCode(locale.territory());
    if (code.size() != 2)
        return QStringLiteral("US");
    // Two characters alone do not prove a country code. The ranges are ASCII on purpose:
    // QChar::isLetter() would let accented and non-Latin letters through.
    for (const QChar c : code) {
        const char16_t u = c.unicode();
        if (!((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z')))
            return QStringLiteral("US");
    }
    return code.toUpper();
}

// The forms are tried from the loosest to the strictest: no password, then a passphrase by its
// length, then a raw key. A text of 7 bytes or of 65 characters matches none of them and is
// refused.
bool isUsableWiFiPassword(const QString &password)
{
    if (password.isEmpty())
        return true;
    // The length is taken in UTF-8 bytes, not in characters: "äöüß" has four characters but 8
    // bytes, so it passes. A passphrase of 63 ASCII characters passes and one of 64 goes on to the
    // key test.
    const qsizetype bytes = password.toUtf8().size();
    if (bytes >= 8 && bytes <= 63)
        return true;
    // size() counts UTF-16 units. The loop below accepts ASCII hex digits only, so 64 units are
    // then exactly 64 digits; a single "g" among them refuses the whole text.
    if (password.size() != 64)
        return false;
    for (const QChar c : password) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')))
            return false;
    }
    return true;
}

QString wifiPasswordProblemText()
{
    return QStringLiteral(
        "A Wi-Fi password has 8 to 63 characters. Check this one — with it the Pi would never join the network.");
}

// The checks run from left to right, so the name is dereferenced only after both the configuration
// and the name are known to exist. The name itself is returned unchanged, not trimmed or repaired.
std::optional<QString> usableUserName(const std::optional<SDCardConfiguration> &configuration)
{
    if (!configuration || !configuration->userName || !SSHInstaller::isValidUser(*configuration->userName))
        return std::nullopt;
    return configuration->userName;
}

// A card with no name gives an empty text here, because a missing account is reported through
// panel() and cardNeedsRewrite() instead.
QString userNameProblem(const std::optional<SDCardConfiguration> &configuration)
{
    if (!configuration || !configuration->userName)
        return {};
    const QString problem = SSHInstaller::userNameProblem(*configuration->userName);
    if (problem.isEmpty())
        return {};
    // The second sentence starts with a space because it is appended directly to the reason that
    // SSHInstaller gives.
    return problem
        + QStringLiteral(" Corvel doesn't sign in to the Pi with it — give the account another name in Raspberry Pi "
                         "Imager and write the card again.");
}

// A missing name counts only on a card that has never booted; a used card without one may already
// have its account on the system. An absent configuration gives false, so a card that could not be
// judged is not blocked by this test.
bool cardNeedsRewrite(const std::optional<SDCardConfiguration> &configuration)
{
    if (!configuration)
        return false;
    return (!configuration->userName && configuration->neverBooted) || configuration->is64Bit == false;
}

// The early returns are a ranking: phase first, then selection, then the card's faults. In the
// Failed phase the failure panel shows whatever is selected, and a selected card without a
// configuration falls through to Usable.
SDCardPanel::Panel panel(SDCardPhase::Phase phase, bool hasSelection,
                         const std::optional<SDCardConfiguration> &configuration)
{
    if (phase == SDCardPhase::Waiting)
        return SDCardPanel::Waiting;
    if (phase == SDCardPhase::Failed)
        return SDCardPanel::Failed;
    if (!hasSelection)
        return SDCardPanel::CardList;
    // Tested before the missing account, so a fresh 32-bit card without a user name shows
    // ThirtyTwoBit and not NeedsUser.
    if (configuration && configuration->is64Bit == false)
        return SDCardPanel::ThirtyTwoBit;
    if (configuration && !configuration->userName && configuration->neverBooted)
        return SDCardPanel::NeedsUser;
    return SDCardPanel::Usable;
}

// The last three arguments matter to single panels: volumeCount to CardList, alreadyPrepared and
// volumeName to Usable. The others ignore them.
WizardPanelHead head(SDCardPanel::Panel panel, bool alreadyPrepared, const std::optional<QString> &volumeName,
                     int volumeCount)
{
    switch (panel) {
    case SDCardPanel::Waiting:
        return {QStringLiteral("sdcard"), FocusTone::Action, QStringLiteral("Put your SD card in this computer"),
                QStringLiteral("If it already has Raspberry Pi OS on it, that's everything Corvel needs. If it's blank — "
                               "or you're not sure what's on it — write the system to it first with Raspberry Pi "
                               "Imager: about five minutes, once.")};
    case SDCardPanel::Failed:
        return {QStringLiteral("exclamationmark.triangle"), FocusTone::Problem, QStringLiteral("Couldn't prepare the card"),
                QStringLiteral("Nothing on the card was changed.")};
    case SDCardPanel::CardList:
        return {QStringLiteral("sdcard"), FocusTone::Action,
                volumeCount >= 2 ? QStringLiteral("Choose the card to prepare") : QStringLiteral("Is this the card?"),
                QStringLiteral("Corvel only ever changes the card you pick here, and only when you press Prepare.")};
    case SDCardPanel::ThirtyTwoBit:
        return {QStringLiteral("cpu"), FocusTone::Problem, QStringLiteral("This card has the 32-bit system on it"),
                QStringLiteral("The hub needs the 64-bit version of Raspberry Pi OS. Your Pi can almost certainly run it "
                               "— every Pi from the Zero 2 W up is 64-bit hardware — so only the card needs writing "
                               "again.")};
    case SDCardPanel::NeedsUser:
        return {QStringLiteral("person.crop.circle.badge.exclamationmark"), FocusTone::Problem,
                QStringLiteral("This card needs a username first"),
                QStringLiteral("It's freshly written and has no account on it. Raspberry Pi OS stops and asks for one on "
                               "screen, so a Pi with no monitor never finishes starting — and the hub never installs.")};
    case SDCardPanel::Usable:
        // A prepared card is announced as ready without its name; volumeName is read only when
        // there is still something to prepare.
        if (alreadyPrepared)
            return {QStringLiteral("checkmark.circle"), FocusTone::Done, QStringLiteral("This card is ready"),
                    QStringLiteral("It's already prepared and hasn't been used yet — take it to the Pi.")};
        return {QStringLiteral("sdcard.fill"), FocusTone::Action,
                QStringLiteral("Prepare “") + volumeName.value_or(QStringLiteral("this card")) + QStringLiteral("”"),
                QStringLiteral("Corvel adds a one-time setup step. Your Raspberry Pi OS install and your Imager "
                               "settings are left alone.")};
    }
    // Reached only with a value outside the enumerators. Because the switch has no default,
    // compilers can warn when SDCardPanel gains a panel that has no heading here.
    return {};
}

QString volumeLine(const SDBootVolume &volume)
{
    return volume.bsdName + QStringLiteral(" · ") + volume.imageDescription.value_or(kSystemCard);
}

QString chosenCardLine(const SDBootVolume &volume, const std::optional<SDCardConfiguration> &configuration)
{
    // An absent configuration and one without a description both end as nullopt, and both fall
    // back to the volume. An empty description counts as present and is shown as it is.
    std::optional<QString> description = configuration ? configuration->osDescription : std::nullopt;
    if (!description)
        description = volume.imageDescription;
    return volume.bsdName + QStringLiteral(" · ") + description.value_or(kSystemCard);
}

// The order matters: a named network wins even on a used card. Without one, neverBooted decides,
// since a used Pi may have a network that this configuration does not show.
QString wifiSummary(const std::optional<SDCardConfiguration> &configuration)
{
    if (!configuration)
        return QStringLiteral("Wi-Fi");
    if (hasNetwork(*configuration))
        return QStringLiteral("Joins the Wi-Fi network “") + *configuration->wifiSSID + QStringLiteral("”");
    if (configuration->neverBooted)
        return QStringLiteral("No Wi-Fi on this card — set one up, unless the Pi has a network cable");
    return QStringLiteral("Keeps the network the Pi already uses");
}

// True in exactly the case where wifiSummary() says there is no Wi-Fi on the card, so the warning
// and the sentence have to change together.
bool wifiWarns(const std::optional<SDCardConfiguration> &configuration)
{
    return configuration && !hasNetwork(*configuration) && configuration->neverBooted;
}

// While the Wi-Fi fields are open the button closes them, whatever the card holds. Otherwise an
// unread card is treated like a fresh one without a network.
QString wifiButtonLabel(const std::optional<SDCardConfiguration> &configuration, bool configureWiFi)
{
    if (configureWiFi)
        return QStringLiteral("Cancel");
    if (!configuration || (!hasNetwork(*configuration) && configuration->neverBooted))
        return QStringLiteral("Set up");
    return QStringLiteral("Change");
}

// A name made of blanks alone counts as missing. confirmationMessage() trims in the same way, so
// the name checked here is the name shown there.
bool wifiNeedsName(bool configureWiFi, const QString &ssid)
{
    return configureWiFi && trimSpacesAndTabs(ssid).isEmpty();
}

// A volume named bootfs on sdb1 gives: Prepare “bootfs” (sdb1)?
QString confirmationTitle(const std::optional<SDBootVolume> &volume)
{
    if (!volume)
        return QStringLiteral("Prepare this card?");
    return QStringLiteral("Prepare “") + volume->volumeName + QStringLiteral("” (") + volume->bsdName + QStringLiteral(")?");
}

// The clauses are joined with commas after "It ", so each one has to start with a verb in the
// third person and end without punctuation.
QString confirmationMessage(bool configureWiFi, const QString &ssid, bool hasKey)
{
    QStringList clauses{QStringLiteral("adds a one-time setup script that installs the hub on first boot"),
                        QStringLiteral("turns SSH on"),
                        QStringLiteral("switches on the memory accounting that stops Zigbee2MQTT crowding out the hub")};
    if (configureWiFi)
        clauses << QStringLiteral("sets the Wi-Fi network to “") + trimSpacesAndTabs(ssid) + QStringLiteral("”");
    if (hasKey)
        clauses << QStringLiteral("authorises this computer's SSH key, and lets that account install without a password");
    return QStringLiteral("Corvel will write to this card only. It ") + clauses.join(QStringLiteral(", "))
        + QStringLiteral(".\n\nYour existing Raspberry Pi OS install and your Raspberry Pi Imager settings are left "
                         "alone, and the original boot options are copied to cmdline.txt.vantory-backup first.");
}

// Slots stay fixed while rows come and go, so the numbers can have gaps. Without a key and without
// a configuration the list has five rows, with slots 1, 2, 5, 6 and 7.
QList<SDCardChange> changesList(bool hasKey, const std::optional<SDCardConfiguration> &configuration)
{
    QList<SDCardChange> rows;
    rows << SDCardChange{1, QStringLiteral("doc.badge.gearshape"),
                         QStringLiteral("A one-time setup script that installs the hub the first time the Pi starts, "
                                        "then removes itself"),
                         FactRowTone::Positive};
    if (hasKey)
        rows << SDCardChange{2, QStringLiteral("key"),
                             QStringLiteral("SSH, this computer's key, and permission for that account to install "
                                            "without a password — so you're never asked for one"),
                             FactRowTone::Positive};
    else
        rows << SDCardChange{2, QStringLiteral("lock.open"),
                             QStringLiteral("SSH is switched on, so you can always reach the Pi"), FactRowTone::Neutral};
    // Goes through usableUserName(), so the row never promises a sign-in with a name that was
    // refused. A used card with such a name gets the general row below; a fresh one gets no row in
    // slot 3.
    if (const std::optional<QString> user = usableUserName(configuration))
        rows << SDCardChange{3, QStringLiteral("person.crop.circle"),
                             QStringLiteral("The Pi signs in as “") + *user
                                 + QStringLiteral("” — Corvel remembers that for you"),
                             FactRowTone::Positive};
    else if (configuration && !configuration->neverBooted)
        rows << SDCardChange{3, QStringLiteral("person.crop.circle"),
                             QStringLiteral("This card has been used before, so its account and settings are already on "
                                            "it — Corvel keeps them as they are"),
                             FactRowTone::Positive};
    if (configuration && configuration->hasImagerCustomisation)
        rows << SDCardChange{4, QStringLiteral("checkmark.shield"),
                             QStringLiteral("Your Raspberry Pi Imager settings are kept — Corvel runs them first, then "
                                            "adds the hub"),
                             FactRowTone::Neutral};
    rows << SDCardChange{5, QStringLiteral("bolt.circle"),
                         QStringLiteral("The hub starts by itself whenever the Pi is powered on"), FactRowTone::Positive};
    rows << SDCardChange{6, QStringLiteral("antenna.radiowaves.left.and.right"),
                         QStringLiteral("Zigbee needs no setup — plug a stick into the Pi, now or later, and the hub "
                                        "configures it by itself"),
                         FactRowTone::Positive};
    rows << SDCardChange{7, QStringLiteral("arrow.uturn.backward"),
                         QStringLiteral("The card's original boot options are copied to cmdline.txt.vantory-backup first"),
                         FactRowTone::Neutral};
    return rows;
}

QString diskServiceSentence(const std::optional<DiskServiceProblem> &problem)
{
    if (!problem)
        return {};
    const QString lead = QStringLiteral("Corvel can't see this computer's disks: ");
    const QString after = QStringLiteral(" — Corvel picks the card up as soon as it answers.");
    // A missing service is to be installed or started, a failing one restarted. The detail text is
    // used only in the second case.
    if (problem->missing) {
        return lead
            + QStringLiteral("the disk service, udisks, isn't running. Install the “udisks2” package, or start it with "
                             "“sudo systemctl start udisks2”")
            + after;
    }
    // trimmed() also removes line breaks, so "Timeout" followed by a newline fits inside the
    // quotes. A detail of white space alone leaves out the brackets altogether.
    const QString detail = problem->detail.trimmed();
    return lead + QStringLiteral("the disk service, udisks, answered with an error")
        + (detail.isEmpty() ? QString() : QStringLiteral(" (“") + detail + QStringLiteral("”)"))
        + QStringLiteral(". Restart it with “sudo systemctl restart udisks2”") + after;
}

// The steps are in working order: the account and Wi-Fi settings come before the writing, because
// Imager puts them on the card as it writes.
QStringList imagerSteps()
{
    return {QStringLiteral("Download and open Raspberry Pi Imager."),
            QStringLiteral("Choose Device — pick the Raspberry Pi model you have."),
            QStringLiteral("Choose OS → Raspberry Pi OS (other) → Raspberry Pi OS Lite (64-bit). Not the “Raspberry Pi "
                           "OS (64-bit)” at the top of the first list — that one is marked Recommended, but it includes "
                           "a desktop, which uses up memory the hub needs on a small Pi."),
            QStringLiteral("Click Next, then Edit Settings, and set a username and password. Add your Wi-Fi there too, "
                           "unless the Pi will have a network cable."),
            QStringLiteral("Choose Storage — your SD card — and write it. Then put the card back in this computer.")};
}

// The figures follow from the 75 MB: about 15 per cent of 512 MB, and 7.5 per cent of 1000 MB,
// given as eight. If one number changes, the others have to follow.
QString desktopNote()
{
    return QStringLiteral(
        "This card has the desktop version of Raspberry Pi OS. The hub runs on it — but the desktop holds about 75 MB "
        "for a screen that will never be attached: a good part of a 512 MB board, and about eight per cent of a 1 GB "
        "one. If this card is for either, it's worth writing it again with <b>Lite</b>: in Imager it's under "
        "“Raspberry Pi OS (other)”, not in the first list.");
}

QUrl imagerDownloadURL()
{
    return QUrl(QStringLiteral("https://www.raspberrypi.com/software/"));
}

} // namespace SDCardRules
