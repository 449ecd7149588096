/*
 * Prepares a mounted Raspberry Pi boot partition to run a script on its next boot, and reads back
 * what such a card carries. provision() finishes its checks and reads cmdline.txt before the first
 * write, then writes the script and, last, the command line that calls it. Failures leave as
 * ProvisionError, whose description is the sentence for the user. bootDirectoryOnPi() supplies the
 * path the command line must name; isPrepared(), inspect() and existingCardID() later look at the
 * same files without writing. No state is kept between calls: what is on the card is the whole
 * record.
 */
#include "provisioning/sdprovisioner.h"

#include "install/installerdigest.h"
#include "provisioning/logging.h"
#include "provisioning/sdcardtext.h"
#include "records/text.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QTimeZone>

#include <sys/statvfs.h>

namespace SDProvisioner {

namespace {

// Used both as the file's name and as the text isPrepared() looks for in cmdline.txt. With another
// name, cards prepared earlier would no longer be recognised.
const QString kScriptName = QStringLiteral("vantory-firstboot.sh");
const QString kBackupName = QStringLiteral("cmdline.txt.vantory-backup");

QString fileOn(const SDBootVolume &volume, const QString &name)
{
    return volume.path() + QLatin1Char('/') + name;
}

// Written aside and moved into place. No permissions are set: a FAT card has none.
void writeWhole(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        // The message is taken before cancelWriting(), so that cancelling can't change it. A short
        // write counts as a failure too, and the file at `path` keeps its old content.
        const QString problem = file.errorString();
        file.cancelWriting();
        throw ProvisionError(ProvisionError::Kind::writeFailed, problem);
    }
    if (!file.commit())
        throw ProvisionError(ProvisionError::Kind::writeFailed, file.errorString());
}

// Throws for the first option that can't be used. provision() calls it before it writes, so a bad
// option leaves the card as it was. An absent or empty network name means no Wi-Fi, and the
// password is then not looked at.
void checkOptions(const Options &options)
{
    const QString ssid = options.wifiSSID.value_or(QString());
    if (!ssid.isEmpty()) {
        const QString password = options.wifiPassword.value_or(QString());
        if (!SDCardText::isNewlineFree(ssid) || !SDCardText::isNewlineFree(password))
            throw ProvisionError(ProvisionError::Kind::invalidWiFiCredentials);
        // No password is an open network; a password given must make a key.
        if (!password.isEmpty() && !wifiKey(ssid, password))
            throw ProvisionError(ProvisionError::Kind::invalidWiFiPassword);
    }
    if (options.installID && !isCanonicalUUID(options.installID->trimmed()))
        throw ProvisionError(ProvisionError::Kind::invalidCardID);
    if (options.authorizedKey && !isPublicKeyLine(options.authorizedKey->trimmed()))
        throw ProvisionError(ProvisionError::Kind::invalidAuthorizedKey);
    // Unlike the card id and the key, which may be absent, the digest is required: a missing one
    // fails just like a malformed one. Lowercasing is for this check only and does not change the
    // options.
    if (!options.installerSHA256 || !InstallerDigest::isDigest(options.installerSHA256->toLower()))
        throw ProvisionError(ProvisionError::Kind::installerUnchecked);
}

} // namespace

// `m_what` is built by description(), which reads the other two members. Members are initialised
// in the order the class declares them, so `m_kind` and `m_payload` must be declared before
// `m_what`.
ProvisionError::ProvisionError(Kind kind, QString payload)
    : m_kind(kind), m_payload(std::move(payload)), m_what(description().toUtf8())
{
}

QString ProvisionError::description() const
{
    // The payload appears only in the texts for unknownBootLayout and writeFailed; with the other
    // kinds it is not shown.
    switch (m_kind) {
    case Kind::unknownBootLayout:
        return QStringLiteral(
                   "Corvel can't tell where this card's boot partition will appear on the running Pi, and the first-boot "
                   "script has to point at it exactly — a wrong path would leave the Pi unable to finish starting. So "
                   "nothing was written.\n\nUse the other path instead: start the Pi from this card as it is, and set the "
                   "hub up over the network. It works on every Raspberry Pi OS version and needs nothing from the card."
                   "\n\n(What Corvel saw: ")
            + m_payload + QStringLiteral(".)");
    case Kind::writeFailed:
        return QStringLiteral("Couldn't write to the card: ") + m_payload;
    case Kind::notRaspberryPiCard:
        return QStringLiteral("This card doesn't look like a Raspberry Pi system card — cmdline.txt and config.txt are "
                              "missing from its boot partition. Write Raspberry Pi OS to it with Raspberry Pi Imager first.");
    case Kind::cmdlineUnreadable:
        return QStringLiteral("Couldn't read cmdline.txt on the card's boot partition.");
    case Kind::readOnlyCard:
        return QStringLiteral("The card is read-only. Check the write-protect switch on the SD adapter, then try again.");
    case Kind::invalidWiFiCredentials:
        return QStringLiteral("The Wi-Fi network name or password contains a line break, which Raspberry Pi OS can't "
                              "store. Remove it and try again.");
    case Kind::invalidWiFiPassword:
        return QStringLiteral("A Wi-Fi password has 8 to 63 characters (or is the 64-digit key itself), and this one "
                              "doesn't, so the Pi couldn't join the network. Check the password and try again.");
    case Kind::invalidCardID:
        return QStringLiteral("Corvel made a card id it can't use, so nothing was written. Try again.");
    case Kind::invalidAuthorizedKey:
        return QStringLiteral("Corvel's own SSH key doesn't look like a key, so nothing was written. Try again; if it "
                              "keeps happening, remove id_ed25519_vantory from Corvel's data folder so Corvel makes a "
                              "new one.");
    case Kind::installerUnchecked:
        return QStringLiteral("Corvel couldn't check the hub installer, so nothing was written: the Pi would have no way "
                              "to tell that the installer it downloads is the right one. Check this computer's internet "
                              "connection and try again.");
    }
    return {};
}

// Builds the kernel options that make systemd run the script and reboot when it succeeds, with
// kernel-command-line.target as the boot target in place of the usual one. `bootDirectory` is the
// partition's path on the running Pi, not its mount point on this computer: "/boot/firmware" gives
// "systemd.run=/boot/firmware/vantory-firstboot.sh" as the first option.
QString firstBootHook(const QString &bootDirectory)
{
    return QStringLiteral("systemd.run=") + bootDirectory + QLatin1Char('/') + kScriptName
        + QStringLiteral(" systemd.run_success_action=reboot systemd.unit=kernel-command-line.target");
}

// Compares whole words and adds only what is missing, so a second pass changes nothing.
// "console=tty1 cgroup_disable=memory" becomes "console=tty1 cgroup_enable=memory
// cgroup_memory=1"; runs of white space shrink to single spaces.
QString enableMemoryAccounting(const QString &commandLine)
{
    QStringList words = SDCardText::words(commandLine);
    words.removeAll(QStringLiteral("cgroup_disable=memory"));
    if (!words.contains(QStringLiteral("cgroup_enable=memory")))
        words.append(QStringLiteral("cgroup_enable=memory"));
    if (!words.contains(QStringLiteral("cgroup_memory=1")))
        words.append(QStringLiteral("cgroup_memory=1"));
    return words.join(QLatin1Char(' '));
}

std::optional<QString> existingHookPath(const QString &commandLine)
{
    const QStringList words = SDCardText::words(commandLine);
    for (const QString &word : words) {
        // The equals sign belongs to the prefix so that "systemd.run_success_action=" doesn't
        // match; the 12 below is the prefix's length.
        if (word.startsWith(QLatin1String("systemd.run=")))
            return word.mid(12);
    }
    return std::nullopt;
}

std::optional<QDate> imageDate(const std::optional<QString> &description)
{
    return description ? SDCardText::firstDate(*description) : std::nullopt;
}

QDateTime firmwareFolderCutoff()
{
    return QDateTime(QDate(2023, 10, 10), QTime(0, 0), QTimeZone::utc());
}

// Weighs the evidence in a fixed order and stops at the first answer: a hook already in
// cmdline.txt, then the volume's names, then files and settings, then the image date. Returns none
// when nothing decides, and provision() then refuses the card, because a guessed path would leave
// a hook pointing at a script that isn't there.
std::optional<QString> bootDirectoryOnPi(const SDBootVolume &volume)
{
    const QString firmware = QStringLiteral("/boot/firmware");
    const QString boot = QStringLiteral("/boot");

    if (const auto cmdline = SDCardText::readFile(fileOn(volume, QStringLiteral("cmdline.txt")))) {
        if (const auto hook = existingHookPath(*cmdline)) {
            // The longer prefix is tested first, since a path under "/boot/firmware/" also starts
            // with "/boot/". A hook pointing anywhere else decides nothing.
            if (hook->startsWith(QLatin1String("/boot/firmware/")))
                return firmware;
            if (hook->startsWith(QLatin1String("/boot/")))
                return boot;
        }
    }

    // Looks at the label first and then at the name of the mount folder. Only the first word
    // counts, so "bootfs 1" still reads as "bootfs".
    for (const QString &name : {volume.volumeName, QFileInfo(volume.path()).fileName()}) {
        const QStringList words = name.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString first = words.isEmpty() ? QString() : words.first();
        if (first == QLatin1String("bootfs") || first == QLatin1String("system-boot"))
            return firmware;
        if (first == QLatin1String("boot"))
            return boot;
    }

    // These files, and the config.txt settings below, can only speak for "/boot/firmware". Finding
    // none of them proves nothing, so the image date is asked last.
    for (const char *name : {"kernel_2712.img", "initramfs_2712", "initramfs8"}) {
        if (SDCardText::exists(volume.path(), QString::fromLatin1(name)))
            return firmware;
    }

    if (const auto config = SDCardText::readFile(fileOn(volume, QStringLiteral("config.txt")))) {
        if (config->contains(QLatin1String("auto_initramfs")) || config->contains(QLatin1String("[pi5]"))
            || config->contains(QLatin1String("[cm5]")))
            return firmware;
    }

    const std::optional<QDate> date = imageDate(volume.imageDescription);
    if (!date)
        return std::nullopt;
    // The cutoff day belongs to the newer layout: an image dated 2023-10-10 gives
    // "/boot/firmware", one dated 2023-10-09 gives "/boot".
    return QDateTime(*date, QTime(0, 0), QTimeZone::utc()) >= firmwareFolderCutoff() ? firmware : boot;
}

// Becomes the payload of unknownBootLayout. It ends without a full stop because description()
// closes the sentence and the bracket after it.
QString bootFilesSummary(const SDBootVolume &volume)
{
    QStringList found;
    for (const char *name : {"issue.txt", "kernel_2712.img", "initramfs8", "config.txt", "firstrun.sh"}) {
        if (SDCardText::exists(volume.path(), QString::fromLatin1(name)))
            found << QString::fromLatin1(name);
    }
    return QStringLiteral("volume “") + volume.volumeName + QStringLiteral("”, mounted at ") + volume.path()
        + QStringLiteral("; ")
        + (found.isEmpty() ? QStringLiteral("none of the usual boot files found")
                           : QStringLiteral("found ") + found.join(QStringLiteral(", ")));
}

// Asks for the mount's flags instead of trying a write, so the check itself leaves nothing on the
// card.
bool isReadOnly(const QString &path)
{
    struct statvfs info;
    if (::statvfs(QFile::encodeName(path).constData(), &info) != 0)
        return false; // a missing card fails on its first read instead
    return (info.f_flag & ST_RDONLY) != 0;
}

// Runs every check that can refuse the card before the first write, and writes cmdline.txt last.
// Until that file is replaced nothing calls the script, so a failure halfway leaves the old boot
// options in force. Returns the lines to show, one for each step taken.
QStringList provision(const SDBootVolume &volume, const Options &options)
{
    if (!volume.isRaspberryPiBoot)
        throw ProvisionError(ProvisionError::Kind::notRaspberryPiCard);
    const std::optional<QString> bootDirectory = bootDirectoryOnPi(volume);
    if (!bootDirectory)
        throw ProvisionError(ProvisionError::Kind::unknownBootLayout, bootFilesSummary(volume));
    if (isReadOnly(volume.path()))
        throw ProvisionError(ProvisionError::Kind::readOnlyCard);
    checkOptions(options);

    QStringList narration{QStringLiteral("Boot partition mounts at ") + *bootDirectory + QStringLiteral(" on this Pi")};
    // Read once, before any write: this text feeds both the backup and the new command line.
    const std::optional<QString> cmdline = SDCardText::readFile(fileOn(volume, QStringLiteral("cmdline.txt")));
    if (!cmdline)
        throw ProvisionError(ProvisionError::Kind::cmdlineUnreadable);

    if (!SDCardText::exists(volume.path(), QStringLiteral("ssh"))) {
        writeWhole(fileOn(volume, QStringLiteral("ssh")), QByteArray());
        narration << QStringLiteral("Wrote ssh (enables SSH on first boot)");
    }
    // An existing backup is never overwritten. On a second run cmdline.txt already holds the hook,
    // and copying it would lose the original options.
    if (!SDCardText::exists(volume.path(), kBackupName)) {
        writeWhole(fileOn(volume, kBackupName), cmdline->toUtf8());
        narration << QStringLiteral("Wrote cmdline.txt.vantory-backup (a copy of the original boot options)");
    }
    writeWhole(fileOn(volume, kScriptName), firstBootScript(options).toUtf8());
    narration << QStringLiteral("Wrote vantory-firstboot.sh (runs once, on the next boot)");

    // The kernel takes its options from a single line, so only the first non-empty line is carried
    // over.
    const QStringList lines = SDCardText::lines(*cmdline);
    QString line = lines.isEmpty() ? QString() : lines.first();
    // Drops an earlier hook and everything behind it, so that preparing a card again doesn't stack
    // hooks: "console=tty1 systemd.run=/boot/a.sh" becomes "console=tty1". The new hook therefore
    // has to stay at the end of the line, after the options worth keeping.
    const qsizetype hook = line.indexOf(QLatin1String(" systemd.run"));
    if (hook >= 0)
        line.truncate(hook);
    line = enableMemoryAccounting(trimmed(line, TrimSet::SpacesAndTabs));
    const QString newLine = (line.isEmpty() ? QString() : line + QLatin1Char(' ')) + firstBootHook(*bootDirectory) + QLatin1Char('\n');
    writeWhole(fileOn(volume, QStringLiteral("cmdline.txt")), newLine.toUtf8());
    narration << QStringLiteral(
        "Wrote cmdline.txt (adds the one-shot first-boot hook, and switches the kernel's memory accounting on)");
    narration << QString() << QStringLiteral("Card ready. Eject it, put it in the Pi, and power it up.");
    qCInfo(lcProvisioning) << "prepared the card on" << volume.bsdName << "for" << *bootDirectory;
    return narration;
}

QStringList inspect(const SDBootVolume &volume)
{
    QStringList narration;
    if (const auto folder = bootDirectoryOnPi(volume))
        narration << QStringLiteral("Boot partition mounts at ") + *folder + QStringLiteral(" on this Pi");
    // Both statements are made without looking, so call this only for a card that isPrepared()
    // accepts.
    narration << QStringLiteral("Found vantory-firstboot.sh (runs once, on the next boot)")
              << QStringLiteral("cmdline.txt already carries the one-shot first-boot hook");
    if (SDCardText::exists(volume.path(), kBackupName))
        narration << QStringLiteral("Found cmdline.txt.vantory-backup (a copy of the original boot options)");
    if (SDCardText::exists(volume.path(), QStringLiteral("ssh")))
        narration << QStringLiteral("SSH is enabled on this card");
    narration << QString() << QStringLiteral("Nothing was written — this card was already ready.");
    return narration;
}

// Needs the script and a command line that names it. The script alone is not enough: provision()
// writes it before cmdline.txt, so a run that stopped in between leaves a script that nothing
// starts.
bool isPrepared(const SDBootVolume &volume)
{
    if (!SDCardText::exists(volume.path(), kScriptName))
        return false;
    const std::optional<QString> cmdline = SDCardText::readFile(fileOn(volume, QStringLiteral("cmdline.txt")));
    return cmdline && cmdline->contains(kScriptName);
}

std::optional<QString> existingCardID(const SDBootVolume &volume)
{
    const std::optional<QString> script = SDCardText::readFile(fileOn(volume, kScriptName));
    if (!script)
        return std::nullopt;
    const QStringList lines = SDCardText::lines(*script);
    for (const QString &raw : lines) {
        const QString line = trimmed(raw, TrimSet::SpacesAndTabs);
        const QString prefix = QStringLiteral("VANTORY_CARD_ID='");
        // The prefix ends in a quote itself, so the length test keeps a line of just the prefix
        // from using that one quote as both the opening and the closing one. A line with nothing
        // between its quotes ends the search with none.
        if (line.size() > prefix.size() && line.startsWith(prefix) && line.endsWith(QLatin1Char('\''))) {
            const QString id = line.mid(prefix.size(), line.size() - prefix.size() - 1);
            return id.isEmpty() ? std::nullopt : std::optional<QString>(id);
        }
    }
    return std::nullopt;
}

} // namespace SDProvisioner
