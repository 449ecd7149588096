#pragma once

#include "install/sourcehosting.h"
#include "provisioning/sdcardvolume.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>

// Turns a Raspberry Pi system card into one that installs the hub by itself the
// first time its Pi starts. It works only on the card's mounted boot partition:
// an empty "ssh" file, a one-time backup of the kernel command line, the
// first-boot script "vantory-firstboot.sh", and a "cmdline.txt" that runs that
// script once through systemd and switches the kernel's memory accounting on.
// The card's system, account and the imaging tool's customisation stay.
//
// Every operation is synchronous and keeps no state; the card screens call them
// on the main thread (the files are a few kilobytes).
//
// The Wi-Fi passphrase is a secret: only the key derived from it reaches the
// card, and it never appears in the narration or the log.
namespace SDProvisioner {

struct Options
{
    std::optional<QString> wifiSSID;     // the network name; none: no Wi-Fi is configured
    std::optional<QString> wifiPassword; // the passphrase as typed, or the 64-digit key; a secret;
                                         // none or empty: an open network
    QString wifiCountry = QStringLiteral("US"); // regulatory country code
    std::optional<QString> authorizedKey; // the app's public key line, for the Pi's first user
    std::optional<QString> installID;    // the card id: a canonical UUID
    // The SHA-256 of the hub installer as this computer downloaded it
    // (InstallerDigest): the Pi runs only an installer with this digest.
    std::optional<QString> installerSHA256;
    // Where the Pi looks for the internet and fetches the installer.
    SourceHosting hosting = SourceHosting::current();
    // Stage two's wait for the internet: attempts, the pause after a failed one,
    // and each check's time limit (seconds).
    int networkAttempts = 60;
    int networkPauseSeconds = 5;
    int networkCheckSeconds = 5;
};

class ProvisionError : public std::exception
{
public:
    enum class Kind {
        unknownBootLayout,      // payload: what was seen on the card
        writeFailed,            // payload: the system's description of the error
        notRaspberryPiCard,
        cmdlineUnreadable,
        readOnlyCard,
        invalidWiFiCredentials, // a line break in the network name or password
        invalidWiFiPassword,    // given, but not 8 to 63 bytes and not a 64-digit key
        invalidCardID,          // not a canonical UUID
        invalidAuthorizedKey,   // not one OpenSSH public-key line
        installerUnchecked,     // no digest of the installer to check against
    };

    ProvisionError(Kind kind, QString payload = {});
    Kind kind() const { return m_kind; }
    QString payload() const { return m_payload; }
    // The sentence for the card page.
    QString description() const;
    const char *what() const noexcept override { return m_what.constData(); }

private:
    Kind m_kind;
    QString m_payload;
    QByteArray m_what;
};

// Prepares the card and returns the narration (lines, one may be empty).
// Throws ProvisionError; nothing is written before every check has passed, and
// a failed write leaves what earlier writes put on the card.
QStringList provision(const SDBootVolume &volume, const Options &options);
// The narration for a card that isPrepared() reported as prepared. Writes nothing.
QStringList inspect(const SDBootVolume &volume);
// The card carries the first-boot script and cmdline.txt names it.
bool isPrepared(const SDBootVolume &volume);
// The card id in the card's first-boot script, if any.
std::optional<QString> existingCardID(const SDBootVolume &volume);
// "/boot/firmware" or "/boot": where the partition will be mounted on the Pi;
// none when nothing on the card tells.
std::optional<QString> bootDirectoryOnPi(const SDBootVolume &volume);

// The kernel options that run the first-boot script from `bootDirectory`.
QString firstBootHook(const QString &bootDirectory);
// Drops "cgroup_disable=memory" and adds "cgroup_enable=memory cgroup_memory=1".
QString enableMemoryAccounting(const QString &commandLine);
// The script path of a systemd.run hook in `commandLine`, if any.
std::optional<QString> existingHookPath(const QString &commandLine);
// What unknownBootLayout reports about the volume.
QString bootFilesSummary(const SDBootVolume &volume);
// The first yyyy-MM-dd date in the image description.
std::optional<QDate> imageDate(const std::optional<QString> &description);
// Images built from this day on mount their boot partition at /boot/firmware.
QDateTime firmwareFolderCutoff();
// Whether the filesystem holding `path` is mounted read-only.
bool isReadOnly(const QString &path);

// The first-boot script and its sections. Pure; a value that cannot be used
// safely gives an empty section (provision() refuses such options first).
QString firstBootScript(const Options &options);
QString cardIDSection(const Options &options);
QString authorizedKeySection(const Options &options);
QString wifiSection(const Options &options);
// Stage two, the script the install unit runs at each boot until it succeeds.
QString installStepScript(const Options &options);

// The WPA key of a passphrase: 64 lower-case hex digits from PBKDF2-HMAC-SHA1
// (4096 rounds, the network name as salt); none unless the passphrase is 8 to
// 63 UTF-8 bytes.
std::optional<QString> wpaPSK(const QString &ssid, const QString &passphrase);
// The key the card gets: a 64-hex-digit password is the key itself (lower-cased),
// otherwise wpaPSK(); none when neither applies.
std::optional<QString> wifiKey(const QString &ssid, const QString &password);

// Value checks for what the script carries.
bool isCanonicalUUID(const QString &text);
bool isPublicKeyLine(const QString &line);

} // namespace SDProvisioner
