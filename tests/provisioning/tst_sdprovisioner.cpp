// Preparing a card: the boot folder on the Pi, the command-line edits, the files
// written and refused, the Wi-Fi files as the network stacks read them, and a
// prepared folder that survives a trip through a real FAT image.
#include "cardfolder.h"
#include "provisioning/sdprovisioner.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <unistd.h>

using namespace SDProvisioner;
using namespace cardtools;
using Files = QMap<QString, QByteArray>;
using OptText = std::optional<QString>;

namespace {

// Three words separated by spaces: type, base64 blob and comment. keyLines_data() cuts it at those
// spaces to build its variants, so the form must stay.
const QString kKey = QStringLiteral("ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIJcEU2yRvqLMR9UD7sruoNJvO5owVzJAccK0gDpZtrgC vantory-corvel");
const QString kCardID = QStringLiteral("6F1C2B3A-0D4E-4F5A-9B8C-7D6E5F4A3B2C");
const QString kDigest = QString(64, QLatin1Char('a'));
// Holds for cards whose boot folder is /boot/firmware. Rows for /boot have to write out their own
// hook. The success action makes systemd reboot once the script has ended well.
const QString kHook = QStringLiteral("systemd.run=/boot/firmware/vantory-firstboot.sh systemd.run_success_action=reboot "
                                     "systemd.unit=kernel-command-line.target");

// The smallest set of options that provision() accepts, without Wi-Fi. Tests change one field of a
// copy, so a refusal can be traced to that field.
Options baseOptions()
{
    Options options;
    options.authorizedKey = kKey;
    options.installID = kCardID;
    options.installerSHA256 = kDigest;
    return options;
}

// The text of the here-document `marker` in `script`.
QString hereDocument(const QString &script, const QString &marker)
{
    // Searches for the quoted form of the marker, which tells the shell to leave dollar signs,
    // backticks and backslashes in the body alone. An unquoted here-document is therefore not
    // found and gives an empty string.
    const QString open = QStringLiteral("<<'") + marker + QStringLiteral("'\n");
    const qsizetype start = script.indexOf(open);
    if (start < 0)
        return {};
    const qsizetype from = start + open.size();
    const qsizetype end = script.indexOf(QLatin1Char('\n') + marker + QLatin1Char('\n'), from);
    // The closing marker is found by the line break before it, and the extra 1 keeps that break as
    // the end of the body. With the body "a\nb\n" starting at 20, the match is at 23 and mid(20,
    // 4) returns all four characters.
    return end < 0 ? QString() : script.mid(from, end - from + 1);
}

ProvisionError::Kind failureKind(const SDBootVolume &volume, const Options &options)
{
    try {
        provision(volume, options);
    } catch (const ProvisionError &error) {
        return error.kind();
    }
    // Ends the whole test program, not just the current row, because there is no kind to return
    // when provision() succeeds. Exceptions of other types pass through to the caller.
    qFatal("provision did not refuse");
}

} // namespace

// Most tests build a card folder, wrap it as a volume, call provision() and then read the files
// back. The pure text helpers are tested directly, and the Wi-Fi sections are cut out of the
// generated script and read by the rules of each network stack. Refusals must come before the
// first write, and a second preparation must keep what the first one saved.
class TestSDProvisioner : public QObject
{
    Q_OBJECT

private slots:
    void bootDirectory_data();
    void bootDirectory();
    void commandLineEdits();
    void provisionWrites_data();
    void provisionWrites();
    void preparedTwice();
    void refusals_data();
    void refusals();
    void readOnlyCard();
    void cardIDAndInspect();
    void wifiNamesReachEveryStack_data();
    void wifiNamesReachEveryStack();
    void openNetworkReachesEveryStack_data();
    void openNetworkReachesEveryStack();
    void passphrases_data();
    void passphrases();
    void keyLines_data();
    void keyLines();
    void fatImageRoundTrip();
};

// The rows follow the order in which evidence counts: a hook in cmdline.txt, then the volume name,
// then the files on the card. The first row shows the precedence: "bootfs" alone would mean
// /boot/firmware, but the hook under /boot wins.
void TestSDProvisioner::bootDirectory_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<Files>("files");
    QTest::addColumn<QString>("volumeName");
    QTest::addColumn<OptText>("expected");
    QTest::addRow("imaging tool's hook under /boot") << "imager-bullseye" << Files{} << "bootfs" << OptText("/boot");
    QTest::addRow("hook under /boot/firmware")
        << "" << Files{{"cmdline.txt", "a systemd.run=/boot/firmware/x.sh"}} << "NO NAME" << OptText("/boot/firmware");
    // A hook outside the two known boot folders says nothing about the mount point, so the name
    // decides.
    QTest::addRow("foreign hook falls through to the name")
        << "" << Files{{"cmdline.txt", "a systemd.run=/usr/x.sh"}} << "boot" << OptText("/boot");
    QTest::addRow("bootfs with a number") << "" << Files{} << "bootfs 1" << OptText("/boot/firmware");
    // The mixed case shows that labels are compared without regard to case.
    QTest::addRow("ubuntu label") << "" << Files{} << "System-Boot" << OptText("/boot/firmware");
    QTest::addRow("bookworm files") << "bookworm-lite" << Files{} << "NO NAME" << OptText("/boot/firmware");
    QTest::addRow("config for the Pi 5") << "" << Files{{"config.txt", "[pi5]\n"}} << "" << OptText("/boot/firmware");
    // The cutoff day itself already belongs to the newer layout; the next row, one day earlier,
    // gives /boot.
    QTest::addRow("image of the cutoff day") << "" << Files{{"issue.txt", "Raspberry Pi reference 2023-10-10\n"}}
                                             << "NO NAME" << OptText("/boot/firmware");
    QTest::addRow("image of the day before") << "" << Files{{"issue.txt", "Raspberry Pi reference 2023-10-09\n"}}
                                             << "NO NAME" << OptText("/boot");
    // Without evidence the answer is empty and not a default. provision() turns that into a
    // refusal, since a hook with the wrong path would not find its script.
    QTest::addRow("nothing tells") << "kernel7l-only" << Files{} << "NO NAME" << OptText();
}

void TestSDProvisioner::bootDirectory()
{
    QFETCH(QString, fixture);
    QFETCH(Files, files);
    QFETCH(QString, volumeName);
    QFETCH(OptText, expected);
    // The mount point's own name is the second name looked at: keep it neutral.
    const CardFolder card = CardFolder::fromFixture(fixture, QStringLiteral("card"));
    // Files of the row go on top of the fixture and replace those of the same name.
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        card.write(it.key(), it.value());
    QCOMPARE(bootDirectoryOnPi(card.volume(volumeName)), expected);
}

void TestSDProvisioner::commandLineEdits()
{
    // Words are split at any white space, so the tab and the final line break vanish. Both
    // disabling words go, wherever they stand, and the two enabling ones are appended.
    QCOMPARE(enableMemoryAccounting("a cgroup_disable=memory b\tcgroup_disable=memory\n"),
             QString("a b cgroup_enable=memory cgroup_memory=1"));
    // When both words are already there, in either order, nothing is added or moved.
    QCOMPARE(enableMemoryAccounting("cgroup_memory=1 x cgroup_enable=memory"),
             QString("cgroup_memory=1 x cgroup_enable=memory"));
    QCOMPARE(enableMemoryAccounting(""), QString("cgroup_enable=memory cgroup_memory=1"));
    // Only the exact key "systemd.run=" names the hook. The longer keys systemd.run_success_action
    // and systemd.runx begin the same way and must not be taken for it.
    QCOMPARE(existingHookPath("a systemd.run=/boot/firstrun.sh systemd.run_success_action=reboot"),
             OptText("/boot/firstrun.sh"));
    QCOMPARE(existingHookPath("systemd.runx=1"), OptText());
    QCOMPARE(firstBootHook("/boot/firmware"), kHook);
    // Month 13 looks like a date but is none, so the search has to go on to the next candidate, a
    // real leap day.
    QCOMPARE(imageDate(QString("x 2023-13-01 2024-02-29")), std::optional<QDate>(QDate(2024, 2, 29)));
    QCOMPARE(imageDate(std::nullopt), std::optional<QDate>());
}

void TestSDProvisioner::provisionWrites_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("volumeName");
    QTest::addColumn<QByteArray>("cmdline");
    QTest::addColumn<QByteArray>("expected");
    // The null QByteArray() keeps the fixture's own cmdline.txt. The old hook and its companion
    // settings must be gone, with the memory settings placed before the new hook.
    QTest::addRow("imaging tool's hook replaced")
        << "imager-bullseye" << "boot" << QByteArray()
        << QByteArray("console=serial0,115200 console=tty1 root=PARTUUID=b1a3e4d2-02 rootfstype=ext4 fsck.repair=yes "
                      "rootwait quiet splash plymouth.ignore-serial-consoles cgroup_enable=memory cgroup_memory=1 "
                      "systemd.run=/boot/vantory-firstboot.sh systemd.run_success_action=reboot "
                      "systemd.unit=kernel-command-line.target\n");
    // The kernel line is the first one that is not blank; the blank lines before it and the second
    // line are dropped. Both disabling words go and the doubled space collapses, leaving "root=x"
    // before the added words.
    QTest::addRow("two cgroup_disable, several lines")
        << "bookworm-lite" << "bootfs" << QByteArray("\n\r\nroot=x cgroup_disable=memory  cgroup_disable=memory \nsecond line\n")
        << QByteArray("root=x cgroup_enable=memory cgroup_memory=1 ") + kHook.toUtf8() + "\n";
    // QByteArray("") is empty but not null, so the test does write an empty file here.
    QTest::addRow("empty cmdline.txt") << "bookworm-lite" << "bootfs" << QByteArray("")
                                       << QByteArray("cgroup_enable=memory cgroup_memory=1 ") + kHook.toUtf8() + "\n";
}

void TestSDProvisioner::provisionWrites()
{
    QFETCH(QString, fixture);
    QFETCH(QString, volumeName);
    QFETCH(QByteArray, cmdline);
    QFETCH(QByteArray, expected);
    const CardFolder card = CardFolder::fromFixture(fixture, QStringLiteral("card"));
    if (!cmdline.isNull())
        card.write("cmdline.txt", cmdline);
    // Has to be read before provision() runs, because it is what the backup is compared with.
    const QByteArray original = card.read("cmdline.txt");
    const SDBootVolume volume = card.volume(volumeName);
    // Holds for the imaging tool's card too: a hook alone does not make a card prepared, it has to
    // be ours.
    QVERIFY(!isPrepared(volume));

    const QStringList narration = provision(volume, baseOptions());
    QCOMPARE(card.read("cmdline.txt"), expected);
    QCOMPARE(card.read("cmdline.txt.vantory-backup"), original);
    QCOMPARE(card.read("ssh"), QByteArray());
    QCOMPARE(QString::fromUtf8(card.read("vantory-firstboot.sh")), firstBootScript(baseOptions()));
    // Seven lines on a fresh card: the boot folder, four about files, a blank one and the closing
    // sentence. A second preparation reports fewer, see preparedTwice().
    QCOMPARE(narration.size(), 7);
    QCOMPARE(narration.first(), "Boot partition mounts at " + *bootDirectoryOnPi(volume) + " on this Pi");
    QCOMPARE(narration.at(5), QString());
    QCOMPARE(narration.last(), QString("Card ready. Eject it, put it in the Pi, and power it up."));
    QVERIFY(isPrepared(volume));
    QCOMPARE(existingCardID(volume), OptText(kCardID));
    // The imaging tool's own script stays and is chained by ours.
    QCOMPARE(card.has("firstrun.sh"), fixture == "imager-bullseye");
}

// Preparing again replaces the script and its card id but must not touch an existing ssh file or
// the first backup. Otherwise the backup would hold an already edited line and the original would
// be lost.
void TestSDProvisioner::preparedTwice()
{
    const CardFolder card = CardFolder::fromFixture("bookworm-lite");
    card.write("ssh", "kept");
    const QByteArray original = card.read("cmdline.txt");
    provision(card.volume(), baseOptions());
    Options second = baseOptions();
    second.installID = "0E1F2A3B-4C5D-4E6F-8A9B-0C1D2E3F4A5B";
    const QStringList narration = provision(card.volume(), second);
    // Five lines instead of seven, since the ssh file and the backup were there already and are
    // not reported as written.
    QCOMPARE(narration,
             QStringList({"Boot partition mounts at /boot/firmware on this Pi",
                          "Wrote vantory-firstboot.sh (runs once, on the next boot)",
                          "Wrote cmdline.txt (adds the one-shot first-boot hook, and switches the kernel's memory "
                          "accounting on)",
                          "", "Card ready. Eject it, put it in the Pi, and power it up."}));
    QCOMPARE(card.read("ssh"), QByteArray("kept"));
    QCOMPARE(card.read("cmdline.txt.vantory-backup"), original);
    const QString cmdline = QString::fromUtf8(card.read("cmdline.txt"));
    // The search text ends in "=", so systemd.run_success_action is not counted and one hook gives
    // exactly 1.
    QCOMPARE(cmdline.count("systemd.run="), 1);
    QCOMPARE(cmdline.count("cgroup_enable=memory"), 1);
    QCOMPARE(existingCardID(card.volume()), OptText("0E1F2A3B-4C5D-4E6F-8A9B-0C1D2E3F4A5B"));
    // No stray files of the atomic writes.
    QCOMPARE(QDir(card.path).entryList({"*vantory*"}, QDir::Files),
             QStringList({"cmdline.txt.vantory-backup", "vantory-firstboot.sh"}));
}

void TestSDProvisioner::refusals_data()
{
    QTest::addColumn<Files>("files");
    QTest::addColumn<QString>("volumeName");
    QTest::addColumn<Options>("options");
    QTest::addColumn<int>("kind");
    // The least a card needs to be accepted under the name "bootfs". A row using it with changed
    // options is refused for the options alone.
    const Files good{{"cmdline.txt", "root=x\n"}, {"config.txt", ""}};
    // Applies a change to a fresh copy of the base options, so rows cannot influence each other.
    auto with = [](auto change) {
        Options o = baseOptions();
        change(o);
        return o;
    };
    using K = ProvisionError::Kind;
    QTest::addRow("no config.txt") << Files{{"cmdline.txt", ""}} << "bootfs" << baseOptions() << int(K::notRaspberryPiCard);
    // Two things are wrong on purpose: the layout is checked before the credentials, and the
    // expected kind pins that order.
    QTest::addRow("layout unknown beats a bad Wi-Fi name")
        << good << "NO NAME" << with([](Options &o) { o.wifiSSID = "a\rb"; }) << int(K::unknownBootLayout);
    // These two bytes cannot occur in UTF-8. A line that cannot be read is refused, because
    // rewriting it could lose what the Pi needs to boot.
    QTest::addRow("cmdline.txt not UTF-8") << Files{{"cmdline.txt", "\xff\xfe"}, {"config.txt", ""}} << "bootfs"
                                           << baseOptions() << int(K::cmdlineUnreadable);
    QTest::addRow("carriage return in the name") << good << "bootfs" << with([](Options &o) {
        o.wifiSSID = "Home\r";
        o.wifiPassword = "password1";
    }) << int(K::invalidWiFiCredentials);
    // U+2028 is a line separator outside ASCII, so looking for "\\n" and "\\r" alone would miss
    // it. Forbidden characters and a wrong length are reported as different kinds.
    QTest::addRow("line break in the password") << good << "bootfs" << with([](Options &o) {
        o.wifiSSID = "Home";
        o.wifiPassword = "pass\u2028word1";
    }) << int(K::invalidWiFiCredentials);
    QTest::addRow("password too short") << good << "bootfs" << with([](Options &o) {
        o.wifiSSID = "Home";
        o.wifiPassword = "1234567";
    }) << int(K::invalidWiFiPassword);
    // The id ends up between single quotes in a script that runs at boot. This value would close
    // the quotes and add a command of its own.
    QTest::addRow("card id not a UUID") << good << "bootfs" << with([](Options &o) { o.installID = "x'; reboot; '"; })
                                        << int(K::invalidCardID);
    // Each line alone is a valid UUID, so a pattern that matches line by line, or allows a
    // trailing line break, would let this through.
    QTest::addRow("card id with a line break")
        << good << "bootfs" << with([](Options &o) { o.installID = kCardID + "\n" + kCardID; }) << int(K::invalidCardID);
    QTest::addRow("key with a quote in its comment")
        << good << "bootfs" << with([](Options &o) { o.authorizedKey = kKey + "'x"; }) << int(K::invalidAuthorizedKey);
    QTest::addRow("no installer digest") << good << "bootfs" << with([](Options &o) { o.installerSHA256.reset(); })
                                         << int(K::installerUnchecked);
}

void TestSDProvisioner::refusals()
{
    QFETCH(Files, files);
    QFETCH(QString, volumeName);
    QFETCH(Options, options);
    QFETCH(int, kind);
    const CardFolder card = CardFolder::withFiles(files, QStringLiteral("card"));
    const QStringList before = QDir(card.path).entryList(QDir::Files);
    QCOMPARE(int(failureKind(card.volume(volumeName), options)), kind);
    // Compares the file names before and after, which shows that no script, backup or ssh file
    // appeared.
    QCOMPARE(QDir(card.path).entryList(QDir::Files), before); // nothing written
}

void TestSDProvisioner::readOnlyCard()
{
    // Mounting needs root, and root in turn ignores permission bits, so taking away write
    // permission would not make the folder read-only for this test.
    if (::geteuid() != 0)
        QSKIP("not root: a read-only card needs a mount of its own");
    // This test runs in a private mount namespace (see CMakeLists.txt): the
    // tmpfs is invisible to the rest of the machine.
    const CardFolder card = CardFolder::withFiles({{"cmdline.txt", "root=x\n"}, {"config.txt", ""}});
    const QString mountPoint = card.scratch->path() + "/ro";
    QVERIFY(QDir().mkpath(mountPoint));
    QCOMPARE(run("/bin/mount", {"-t", "tmpfs", "-o", "size=1m", "none", mountPoint}).status, 0);
    // The files have to be copied in between the two mount calls, while the file system still
    // accepts writes.
    QVERIFY(QFile::copy(card.file("cmdline.txt"), mountPoint + "/cmdline.txt"));
    QVERIFY(QFile::copy(card.file("config.txt"), mountPoint + "/config.txt"));
    QCOMPARE(run("/bin/mount", {"-o", "remount,ro", mountPoint}).status, 0);
    const SDBootVolume volume = SDBootVolume::classify("sdb1", "sdb", QUrl::fromLocalFile(mountPoint), "bootfs");
    QVERIFY(isReadOnly(mountPoint));
    // The counterpart: an ordinary folder must not be reported as read-only.
    QVERIFY(!isReadOnly(card.path));
    Options badWiFi = baseOptions();
    // Adds a second reason for refusal, to pin that a read-only card is reported before bad
    // credentials.
    badWiFi.wifiSSID = "a\nb";
    QCOMPARE(failureKind(volume, badWiFi), ProvisionError::Kind::readOnlyCard);
    // A mount point cannot be removed while it is in use, so this comes before the scratch folder
    // is deleted.
    QCOMPARE(run("/bin/umount", {mountPoint}).status, 0);
}

void TestSDProvisioner::cardIDAndInspect()
{
    const CardFolder card = CardFolder::withFiles(
        {{"cmdline.txt", "root=x systemd.run=/boot/firmware/vantory-firstboot.sh\n"},
         {"config.txt", ""},
         {"vantory-firstboot.sh", "#!/bin/sh\n  VANTORY_CARD_ID=''\nVANTORY_CARD_ID='second'\n"}},
        QStringLiteral("card"));
    // The first assignment decides, even when it is empty: the result is no id, and "second" is
    // not used as a fallback. Spaces before the name are allowed.
    QCOMPARE(existingCardID(card.volume()), OptText());
    // Carriage returns, a leading tab and a space after the closing quote are tolerated. Reading
    // accepts any text as the id; the UUID rule applies when a card is written.
    card.write("vantory-firstboot.sh", "\r\n\tVANTORY_CARD_ID='abc' \nVANTORY_CARD_ID='second'\n");
    QCOMPARE(existingCardID(card.volume()), OptText("abc"));
    QVERIFY(isPrepared(card.volume()));
    QCOMPARE(inspect(card.volume()),
             QStringList({"Boot partition mounts at /boot/firmware on this Pi",
                          "Found vantory-firstboot.sh (runs once, on the next boot)",
                          "cmdline.txt already carries the one-shot first-boot hook", "",
                          "Nothing was written — this card was already ready."}));
    card.write("ssh", "");
    card.write("cmdline.txt.vantory-backup", "root=x\n");
    // The ssh file and the backup each add one line to the five above.
    QCOMPARE(inspect(card.volume()).size(), 7);
    // The script is still on the card, but without the hook it would not be started, so the card
    // no longer counts as prepared.
    card.write("cmdline.txt", "root=x\n");
    QVERIFY(!isPrepared(card.volume()));
}

// Each name would break a format that wrote it plainly: quotes and a backslash end or escape
// strings, a semicolon separates list items, and a leading space or "#" is lost or read as syntax
// in YAML.
void TestSDProvisioner::wifiNamesReachEveryStack_data()
{
    QTest::addColumn<QString>("ssid");
    QTest::addRow("quote and backslash") << QStringLiteral("My \"Net\"\\");
    QTest::addRow("separators") << QStringLiteral("a;b:c");
    QTest::addRow("leading space") << QStringLiteral(" lead");
    QTest::addRow("Japanese") << QStringLiteral("日本");
    QTest::addRow("emoji") << QStringLiteral("Café 📶");
    QTest::addRow("tab and YAML marks") << QStringLiteral("#\t- [x]: 'y' &z");
}

void TestSDProvisioner::wifiNamesReachEveryStack()
{
    QFETCH(QString, ssid);
    Options options = baseOptions();
    options.wifiSSID = ssid;
    options.wifiPassword = QStringLiteral("correct horse battery");
    options.wifiCountry = QStringLiteral("gb");
    const QString script = wifiSection(options);
    const QByteArray bytes = ssid.toUtf8();
    // WPA derives the key from the passphrase with the network name as salt, so the key changes
    // with each row. Its 32 bytes make 64 hex digits.
    const QByteArray key = wpaPassphraseKey(ssid, *options.wifiPassword);
    QCOMPARE(key.size(), 64);

    // NetworkManager: the name as a byte list.
    const QString nm = hereDocument(script, "VANTORY_NM");
    static const QRegularExpression nmSSID(QStringLiteral("\\nssid=([0-9;]+)\\n"));
    const auto nmMatch = nmSSID.match(nm);
    QVERIFY2(nmMatch.hasMatch(), qPrintable(nm));
    QByteArray nmBytes;
    // The list holds the decimal values of the UTF-8 bytes: "a;b:c" is written as 97;59;98;58;99,
    // where 59 is the semicolon itself. Empty parts are skipped because the list may end in a
    // separator.
    for (const QString &n : nmMatch.captured(1).split(';', Qt::SkipEmptyParts))
        nmBytes.append(char(n.toInt()));
    QCOMPARE(nmBytes, bytes);
    QVERIFY(nm.contains("\npsk=" + key + "\n"));

    // wpa_supplicant: the name in hex, the derived key, the country upper-cased.
    const QString wpa = hereDocument(script, "VANTORY_WPA");
    // Neither value may be in quotes. wpa_supplicant reads an unquoted name as hex, so " lead"
    // becomes 206c656164, and an unquoted psk as the finished key; in quotes both would be taken
    // as plain text.
    static const QRegularExpression wpaSSID(QStringLiteral("\\n\\tssid=([0-9a-f]+)\\n\\tpsk=([0-9a-f]{64})\\n"));
    const auto wpaMatch = wpaSSID.match(wpa);
    QVERIFY2(wpaMatch.hasMatch(), qPrintable(wpa));
    QCOMPARE(QByteArray::fromHex(wpaMatch.captured(1).toLatin1()), bytes);
    QCOMPARE(wpaMatch.captured(2).toLatin1(), key);
    QVERIFY(wpa.startsWith("country=GB\n"));

    // netplan: read by a real YAML reader.
    const Run yaml = run("/usr/bin/python3",
                         {"-c", "import sys, yaml\n"
                                "d = yaml.safe_load(sys.stdin.buffer)\n"
                                "aps = d['network']['wifis']['wlan0']['access-points']\n"
                                "(name, ap), = aps.items()\n"
                                "sys.stdout.buffer.write(name.encode() + b'\\n' + ap['password'].encode())\n"},
                         hereDocument(script, "VANTORY_NETPLAN").toUtf8());
    QCOMPARE(yaml.status, 0);
    QCOMPARE(yaml.out, bytes + "\n" + key);

    // The passphrase itself reaches no file.
    QVERIFY(!firstBootScript(options).contains("correct horse"));
}

// An optional without a value and one holding an empty string are different inputs that must give
// the same open network.
void TestSDProvisioner::openNetworkReachesEveryStack_data()
{
    QTest::addColumn<OptText>("password");
    QTest::addRow("no password") << OptText();
    QTest::addRow("empty password") << OptText(QString());
}

void TestSDProvisioner::openNetworkReachesEveryStack()
{
    // A network without a password: joined without key management on every stack.
    QFETCH(OptText, password);
    Options options = baseOptions();
    options.wifiSSID = QStringLiteral("Café \"Guest\"");
    options.wifiPassword = password;
    const QString script = wifiSection(options);
    QVERIFY(!script.isEmpty());

    const QString nm = hereDocument(script, "VANTORY_NM");
    // Has to come before the next check: hereDocument() gives an empty string for a missing
    // section, and that would pass as containing no key.
    QVERIFY2(nm.contains("\n[wifi]\nmode=infrastructure\nssid="), qPrintable(nm));
    QVERIFY2(!nm.contains("wifi-security") && !nm.contains("psk"), qPrintable(nm));

    const QString wpa = hereDocument(script, "VANTORY_WPA");
    const QString ssidHex = QString::fromLatin1(options.wifiSSID->toUtf8().toHex());
    // Compares the whole end of the section, so a psk line beside key_mgmt=NONE would fail too.
    QVERIFY2(wpa.endsWith("network={\n\tssid=" + ssidHex + "\n\tkey_mgmt=NONE\n}\n"), qPrintable(wpa));

    // netplan: an access point without a password, as a YAML reader sees it.
    const Run yaml = run("/usr/bin/python3",
                         {"-c", "import sys, yaml\n"
                                "d = yaml.safe_load(sys.stdin.buffer)\n"
                                "aps = d['network']['wifis']['wlan0']['access-points']\n"
                                "(name, ap), = aps.items()\n"
                                "sys.stdout.buffer.write(name.encode() + b'|' + repr(ap).encode())\n"},
                         hereDocument(script, "VANTORY_NETPLAN").toUtf8());
    QCOMPARE(yaml.status, 0);
    // The access point must be an empty mapping, which Python prints as {}. A key left without a
    // value would be read as None and fail.
    QCOMPARE(yaml.out, options.wifiSSID->toUtf8() + "|{}");

    // And the card takes it.
    const CardFolder card = CardFolder::fromFixture("bookworm-lite");
    provision(card.volume(), options);
    QVERIFY(card.read("vantory-firstboot.sh").contains("\tkey_mgmt=NONE\n"));
}

// WPA passphrases have 8 to 63 bytes, counted in UTF-8, while 64 hex digits are a finished key.
// Both edges are covered, along with a text that is too short in characters but long enough in
// bytes.
void TestSDProvisioner::passphrases_data()
{
    QTest::addColumn<QString>("passphrase");
    QTest::addColumn<QString>("expected"); // "refused", "psk" or "key"
    QTest::addRow("7 bytes") << "1234567" << "refused";
    QTest::addRow("8 bytes") << "12345678" << "psk";
    QTest::addRow("8 bytes, multibyte") << "pässwö" << "psk"; // 6 characters, 8 bytes
    QTest::addRow("63 bytes") << QString(63, 'x') << "psk";
    QTest::addRow("64 non-hex") << QString(64, 'g') << "refused";
    QTest::addRow("64 hex") << QString("0123456789ABCDEF").repeated(4) << "key";
}

void TestSDProvisioner::passphrases()
{
    QFETCH(QString, passphrase);
    QFETCH(QString, expected);
    const QString ssid = "Home Net";
    const OptText key = wifiKey(ssid, passphrase);
    Options options = baseOptions();
    options.wifiSSID = ssid;
    options.wifiPassword = passphrase;
    if (expected == "refused") {
        QCOMPARE(key, OptText());
        // Without a usable key the section is empty, so a caller using it alone gets no
        // half-written network. provision() refuses openly instead of leaving out the Wi-Fi.
        QCOMPARE(wifiSection(options), QString());
        const CardFolder card = CardFolder::fromFixture("bookworm-lite");
        QCOMPARE(failureKind(card.volume(), options), ProvisionError::Kind::invalidWiFiPassword);
        QVERIFY(!card.has("vantory-firstboot.sh"));
    } else if (expected == "psk") {
        QCOMPARE(key, OptText(QString::fromLatin1(wpaPassphraseKey(ssid, passphrase))));
        QCOMPARE(wpaPSK(ssid, passphrase), key);
        QVERIFY(!firstBootScript(options).contains(passphrase));
    } else {
        // A finished key is passed on in lower case and not derived again. wpaPSK() only derives
        // from passphrases, so it has no result for it.
        QCOMPARE(key, OptText(passphrase.toLower()));
        QCOMPARE(wpaPSK(ssid, passphrase), OptText());
    }
}

// A valid line is one line that starts with a known type. The base64 blob names the type again,
// and the row with "ssh-rsa" shows that the two must agree. Quotes and backticks are refused even
// in the comment, because the line becomes part of a shell script.
void TestSDProvisioner::keyLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("valid");
    QTest::addRow("app key") << kKey << true;
    QTest::addRow("no comment") << kKey.section(' ', 0, 1) << true;
    QTest::addRow("unknown type") << "ssh-foo " + kKey.section(' ', 1) << false;
    QTest::addRow("type does not match blob") << "ssh-rsa " + kKey.section(' ', 1) << false;
    QTest::addRow("bad base64") << "ssh-ed25519 AAAA$C3Nz x" << false;
    QTest::addRow("options in front") << "command=\"x\" " + kKey << false;
    QTest::addRow("two lines") << kKey + "\n" + kKey << false;
    QTest::addRow("backtick in comment") << kKey + "`reboot`" << false;
}

void TestSDProvisioner::keyLines()
{
    QFETCH(QString, line);
    QFETCH(bool, valid);
    QCOMPARE(isPublicKeyLine(line), valid);
    Options options = baseOptions();
    options.authorizedKey = line;
    // The section must be empty exactly when the line is refused, so a bad key cannot reach the
    // script by this way either.
    QCOMPARE(authorizedKeySection(options).isEmpty(), !valid);
}

// Takes a card through a FAT image and back using user-space tools, so no mount and no root rights
// are needed. The order matters: extract, prepare, copy back, check the file system, then extract
// into a fresh folder.
void TestSDProvisioner::fatImageRoundTrip()
{
    QTemporaryDir dir;
    const QString image = dir.filePath("card.img");
    const CardFolder source = CardFolder::fromFixture("bookworm-lite");
    QCOMPARE(makeImage(source.path, image).status, 0);

    // The "mounted" volume: the image's files copied out.
    const QString mounted = dir.filePath("bootfs");
    QVERIFY(QDir().mkpath(mounted));
    const Run out = run("/usr/bin/mcopy", {"-n", "-i", image, "::/*", mounted});
    QVERIFY2(out.status == 0, out.out.constData());
    const SDBootVolume volume = SDBootVolume::classify("sdb1", "sdb", QUrl::fromLocalFile(mounted), "bootfs");
    Options options = baseOptions();
    options.wifiSSID = "Home";
    options.wifiPassword = "correct horse";
    provision(volume, options);

    QCOMPARE(copyIntoImage(mounted, image).status, 0);
    // With -n the checker only reports and repairs nothing, so the image stays as the copy left
    // it.
    const Run fsck = run("/usr/sbin/fsck.vfat", {"-n", image});
    QVERIFY2(fsck.status == 0, fsck.out.constData());
    const Run listing = run("/usr/bin/mdir", {"-b", "-i", image, "::/"});
    // The line break after the name demands the full long name: "cmdline.txt" is not satisfied by
    // the backup, whose name starts the same.
    for (const char *name : {"ssh", "cmdline.txt.vantory-backup", "vantory-firstboot.sh", "cmdline.txt"})
        QVERIFY2(listing.out.contains(QByteArray("::/") + name + "\n"), listing.out.constData());
    QFile written(mounted + "/cmdline.txt");
    QVERIFY(written.open(QIODevice::ReadOnly));
    // Compares the bytes inside the image with the prepared folder, so a line ending changed on
    // the way would show.
    QCOMPARE(run("/usr/bin/mtype", {"-i", image, "::/cmdline.txt"}).out, written.readAll());

    // The card read back from the image is prepared, with its id.
    const QString again = dir.filePath("again");
    QVERIFY(QDir().mkpath(again));
    QCOMPARE(run("/usr/bin/mcopy", {"-n", "-i", image, "::/*", again}).status, 0);
    const SDBootVolume reread = SDBootVolume::classify("sdb1", "sdb", QUrl::fromLocalFile(again), "bootfs");
    QVERIFY(isPrepared(reread));
    QCOMPARE(existingCardID(reread), OptText(kCardID));
}

QTEST_GUILESS_MAIN(TestSDProvisioner)
#include "tst_sdprovisioner.moc"
