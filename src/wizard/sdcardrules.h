#pragma once

// The rules and sentences of the SD card page, as pure functions of the page's state, so every
// panel, button and message can be checked from a table without a card or a window.
//
// Card texts (volume names, descriptions, network names) are spliced into these sentences as
// they are; the page shows every one of them as plain text. The one styled text, the desktop
// note, is fixed by the app and carries no card text.

#include "provisioning/sdcardconfiguration.h"
#include "provisioning/sdcarddisks.h"
#include "provisioning/sdcardvolume.h"
#include "wizard/wizardpanelhead.h"

#include <QList>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

// Which panel the page shows; the phase of the page.
namespace SDCardPhase {
Q_NAMESPACE
QML_ELEMENT
enum Phase { Waiting, Configure, Failed };
Q_ENUM_NS(Phase)
} // namespace SDCardPhase

// The card panel the page shows, in the order the page decides it.
namespace SDCardPanel {
Q_NAMESPACE
QML_ELEMENT
enum Panel { Waiting, Failed, CardList, ThirtyTwoBit, NeedsUser, Usable };
Q_ENUM_NS(Panel)
} // namespace SDCardPanel

// One line of the "Changes to the card" list: a symbol, a text and a FactRowTone. `slot` is the
// line's place in the list (1 to 7); the two forms of one line share it.
struct SDCardChange
{
    Q_GADGET
    Q_PROPERTY(QString icon MEMBER icon CONSTANT)
    Q_PROPERTY(QString text MEMBER text CONSTANT)
    Q_PROPERTY(int tone MEMBER tone CONSTANT)

public:
    int slot = 0;
    QString icon;
    QString text;
    int tone = 0;
    friend bool operator==(const SDCardChange &, const SDCardChange &) = default;
};

namespace SDCardRules {

// Spaces and tabs removed from both ends; line breaks and other white space stay.
QString trimSpacesAndTabs(const QString &text);

// The Wi-Fi country the card gets: the locale's region when it is two ASCII letters (upper-cased),
// else "US" (no region, or a region such as "419" that is not a country).
QString wifiCountry(const QLocale &locale);

// A password the card can carry: none (an open network), 8 to 63 bytes of UTF-8 that the
// network's key is made from, or the 64-digit hexadecimal key itself.
bool isUsableWiFiPassword(const QString &password);
QString wifiPasswordProblemText();

// The card's user name when the Pi can use it (the SSH road's user-name rule); none otherwise.
// Only such a name is shown as the Pi's account, remembered or stored with the card.
std::optional<QString> usableUserName(const std::optional<SDCardConfiguration> &configuration);
// Why the card's user name cannot be used; empty when it can, or when the card names none.
QString userNameProblem(const std::optional<SDCardConfiguration> &configuration);

// The card cannot be prepared until it is written again: a 32-bit system, or a fresh card
// without an account.
bool cardNeedsRewrite(const std::optional<SDCardConfiguration> &configuration);

SDCardPanel::Panel panel(SDCardPhase::Phase phase, bool hasSelection,
                         const std::optional<SDCardConfiguration> &configuration);
// `volumeName` is the selected volume's name (none: "this card"); `volumeCount` the cards listed.
WizardPanelHead head(SDCardPanel::Panel panel, bool alreadyPrepared, const std::optional<QString> &volumeName,
                     int volumeCount);

// A listed card's second line: device name · description (or "Raspberry Pi system card").
QString volumeLine(const SDBootVolume &volume);
// The usable panel's card line: device name · the card's description, else the volume's, else
// "Raspberry Pi system card".
QString chosenCardLine(const SDBootVolume &volume, const std::optional<SDCardConfiguration> &configuration);

// The Wi-Fi row: what the card's network is now, whether that calls for attention, the button.
QString wifiSummary(const std::optional<SDCardConfiguration> &configuration);
bool wifiWarns(const std::optional<SDCardConfiguration> &configuration);
QString wifiButtonLabel(const std::optional<SDCardConfiguration> &configuration, bool configureWiFi);
bool wifiNeedsName(bool configureWiFi, const QString &ssid);

QString confirmationTitle(const std::optional<SDBootVolume> &volume);
QString confirmationMessage(bool configureWiFi, const QString &ssid, bool hasKey);

QList<SDCardChange> changesList(bool hasKey, const std::optional<SDCardConfiguration> &configuration);

// While the page waits: why no card can turn up (the disk service is missing or failing) and
// what to do; empty while the service answers. The service's own text is spliced in as it is.
QString diskServiceSentence(const std::optional<DiskServiceProblem> &problem);

// Fixed texts of the page.
QStringList imagerSteps();
QString desktopNote(); // styled text: the word Lite in bold
QUrl imagerDownloadURL();

} // namespace SDCardRules

Q_DECLARE_METATYPE(SDCardChange)
