// The first-boot script as a Pi runs it: stage one under real dash in a bwrap
// root of its own (its own /etc, /var, /usr/local, /run and /home, a uid-1000
// user, the real visudo, sed, install and getent; stand-ins only for systemctl,
// raspi-config, rfkill and netplan), and stage two fetching the installer with
// the real curl from a local HTTPS server.
#include "cardfolder.h"
#include "httpsserver.h"
#include "provisioning/sdprovisioner.h"
#include "shellcheck.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace SDProvisioner;

namespace {

const QString kKey = QStringLiteral("ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIJcEU2yRvqLMR9UD7sruoNJvO5owVzJAccK0gDpZtrgC vantory-corvel");
const QString kOtherKey = QStringLiteral("ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIBS2fu5hQ7Hf7T0oSdpAhfhVnBdnMmU0IKsbMqUOo3cV laptop");
const QString kCardID = QStringLiteral("6f1c2b3a-0d4e-4f5a-9b8c-7d6e5f4a3b2c");
// Has to equal the address made from the hosting options in stageTwo: the /raw prefix, the owner,
// the repository, the branch main and the script's place in the repository. If one side changes
// alone, the server has no such route and the rows that expect a download fail.
const QString kInstallerPath = QStringLiteral("/raw/vantory/vantory-hub/main/deploy/install.sh");

// A Pi's root filesystem in a scratch folder; commands run in it through bwrap
// as root, with /usr of this machine read-only.
class PiRoot
{
public:
    explicit PiRoot(bool withUser)
    {
        // Every folder that run() binds has to exist beforehand, since bwrap refuses a missing
        // source. The deeper ones stand for what a Pi already has; a test removes some to see how
        // the script copes.
        for (const char *dir : {"etc/sudoers.d", "etc/NetworkManager/system-connections", "etc/wpa_supplicant",
                                "etc/netplan", "etc/systemd/system", "etc/ssl/certs", "var/log", "var/lib/vantory",
                                "run", "usrlocal", "home/anna", "boot/firmware", "standins"})
            QDir().mkpath(path(dir));
        write("etc/passwd", withUser ? "root:x:0:0:root:/root:/bin/sh\nanna:x:1000:1000:Anna:/home/anna:/bin/sh\n"
                                     : "root:x:0:0:root:/root:/bin/sh\n");
        write("etc/group", withUser ? "root:x:0:\nanna:x:1000:\n" : "root:x:0:\n");
        // Accounts are looked up in the two files above and nowhere else, so getent sees anna or
        // nobody.
        write("etc/nsswitch.conf", "passwd: files\ngroup: files\n");
        // The root has an /etc of its own, so the loader needs this cache to find the libraries of
        // the /usr it shares with this machine.
        QFile::copy("/etc/ld.so.cache", path("etc/ld.so.cache"));
        for (const char *tool : {"systemctl", "raspi-config", "rfkill", "netplan", "sleep"}) {
            write(QStringLiteral("standins/") + tool,
                  QByteArray("#!/bin/sh\necho \"") + tool + " $*\" >> /var/log/standins.log\n");
            // write() creates files without an execute bit, and without one the shell could not
            // start these through PATH.
            QFile::setPermissions(path(QStringLiteral("standins/") + tool), QFileDevice::ReadOwner | QFileDevice::ExeOwner
                                                                               | QFileDevice::WriteOwner);
        }
    }

    QString path(const QString &inside) const { return m_dir.path() + QLatin1Char('/') + inside; }

    // `inside` has no leading slash. The parent folder has to exist already; a failure ends the
    // whole test program, because a half-prepared root would give misleading results.
    void write(const QString &inside, const QByteArray &bytes) const
    {
        QFile f(path(inside));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(f.fileName()));
    }

    // A missing file reads as empty, so a test that must tell the two apart uses has() or modeOf()
    // as well.
    QByteArray read(const QString &inside) const
    {
        QFile f(path(inside));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    bool has(const QString &inside) const { return QFileInfo::exists(path(inside)); }

    // Permission bits and owner of a file inside.
    QString modeOf(const QString &inside) const
    {
        struct stat info;
        if (::stat(QFile::encodeName(path(inside)).constData(), &info) != 0)
            return QStringLiteral("missing");
        // The mask drops the file type and keeps the permission bits: a regular file's 0100600
        // becomes 0600, printed as "600", so one owned by anna gives "600 1000".
        return QString::number(info.st_mode & 07777, 8) + QLatin1Char(' ') + QString::number(info.st_uid);
    }

    // Runs `command` under /bin/dash inside the root. Without network the root
    // gets a network namespace of its own with nothing in it.
    int run(const QStringList &command, bool network, QByteArray *output = nullptr) const
    {
        QStringList args{"--cap-add", "ALL", "--die-with-parent", "--tmpfs", "/",
                         "--ro-bind", "/usr", "/usr",
                         "--symlink", "usr/bin", "/bin", "--symlink", "usr/sbin", "/sbin",
                         "--symlink", "usr/lib", "/lib", "--symlink", "usr/lib64", "/lib64",
                         "--bind", path("etc"), "/etc", "--bind", path("var"), "/var", "--bind", path("run"), "/run",
                         "--bind", path("usrlocal"), "/usr/local", "--bind", path("home"), "/home",
                         "--bind", path("boot"), "/boot", "--ro-bind", path("standins"), "/opt/standins",
                         "--proc", "/proc", "--dev", "/dev", "--tmpfs", "/tmp", "--clearenv",
                         "--setenv", "PATH", "/opt/standins:/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"};
        // With network, the root shares this machine's network, which is how the script reaches
        // the local HTTPS server.
        if (!network)
            args << "--unshare-net";
        // `command` is what dash itself is given: a script's path, or "-c" and a command line. A
        // script therefore needs no execute bit.
        args << "/bin/dash" << command;
        QProcess p;
        // Errors land in the same buffer as normal output, so one comparison with an empty array
        // shows that both were silent.
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start("/usr/bin/bwrap", args);
        if (!p.waitForStarted()) {
            if (output)
                *output = "/usr/bin/bwrap is missing: run scripts/install-deps.sh";
            return -1;
        }
        // This blocks without turning the thread's event loop, so the HTTPS server has to be able
        // to answer meanwhile without it.
        p.waitForFinished(180000);
        if (output)
            *output = p.readAll();
        // bwrap passes on the exit code of the command; -1 stands for bwrap not starting or itself
        // ending abnormally.
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    QStringList standins() const { return QString::fromUtf8(read("var/log/standins.log")).split('\n', Qt::SkipEmptyParts); }

private:
    // Deletes the scratch folder with the object, so nothing carries over from one test or data
    // row to the next.
    QTemporaryDir m_dir;
};

// The common starting point, which tests alter as they need. The quotes in the network name
// exercise escaping in the scripts and in each configuration format, and the lower-case country
// shows up later as GB.
Options cardOptions()
{
    Options options;
    options.authorizedKey = kKey;
    options.installID = kCardID;
    options.installerSHA256 = QString(64, QLatin1Char('0'));
    options.wifiSSID = QStringLiteral("Home \"Net\"");
    options.wifiPassword = QStringLiteral("correct horse");
    options.wifiCountry = QStringLiteral("gb");
    return options;
}

} // namespace

class TestFirstBoot : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void scriptsPassShellcheck();
    void stageOne();
    void stageOneWithoutUser();
    void stageOneOpenNetwork();
    void stageTwo_data();
    void stageTwo();

private:
    // Lives as long as the test object, so routes set for one row of stageTwo are still there for
    // the next.
    HttpsTestServer m_server;
};

void TestFirstBoot::initTestCase()
{
    // A skip here skips every test of the class, including the shellcheck one that needs no root.
    if (::geteuid() != 0)
        QSKIP("not root: the Pi's root needs bwrap with root's capabilities");
    QString error;
    QVERIFY2(m_server.start(&error), qPrintable(error));
    // Gives the address that stageTwo uses as its webURL something to answer with.
    m_server.setRoute("/", {200, "hello"});
}

void TestFirstBoot::scriptsPassShellcheck()
{
    // The options matter as much as the templates: the quoted network name has to come out as
    // valid shell too.
    const Options options = cardOptions();
    QCOMPARE(shellcheckProblems(firstBootScript(options), "sh"), QString());
    QCOMPARE(shellcheckProblems(installStepScript(options), "sh"), QString());
}

void TestFirstBoot::stageOne()
{
    PiRoot pi(true);
    QDir().mkpath(pi.path("home/anna/.ssh"));
    // The card's key is already there, after another one. The script must neither add it twice nor
    // lose the other, so the file is expected back unchanged.
    pi.write("home/anna/.ssh/authorized_keys", kOtherKey.toUtf8() + "\n" + kKey.toUtf8() + "\n");
    // A marker left by an earlier install. Stage one has to remove it, because the install unit's
    // condition would otherwise keep stage two from starting.
    pi.write("var/lib/vantory/installed", "");

    // A card prepared by provision(), with the imaging tool's script that fails.
    const QString card = pi.path("boot/firmware");
    // The fixture is copied again into the root's own boot folder, so that provision() edits the
    // very files the script will later find under /boot/firmware.
    const CardFolder fixture = CardFolder::fromFixture("bookworm-lite");
    for (const QString &name : QDir(fixture.path).entryList(QDir::Files))
        QFile::copy(fixture.file(name), card + "/" + name);
    // Its exit code 3 must be logged and then passed over: the steps after it still have to run
    // and the whole script still has to return 0.
    pi.write("boot/firmware/firstrun.sh", "echo imager ran as $0\nexit 3\n");
    const SDBootVolume volume = SDBootVolume::classify("sdb1", "sdb", QUrl::fromLocalFile(card), "bootfs");
    const Options options = cardOptions();
    provision(volume, options);
    QVERIFY(pi.read("boot/firmware/cmdline.txt").contains("systemd.run=/boot/firmware/vantory-firstboot.sh"));

    QByteArray output;
    QCOMPARE(pi.run({"/boot/firmware/vantory-firstboot.sh"}, false, &output), 0);
    QCOMPARE(output, QByteArray()); // everything went to the log

    // Unhooked, and the script is gone.
    const QByteArray cmdline = pi.read("boot/firmware/cmdline.txt");
    // A systemd.run left behind would have the next boot start a script that is no longer there.
    // The memory cgroup arguments have to survive the removal, with the line still ended by a
    // newline.
    QVERIFY2(!cmdline.contains("systemd.run") && cmdline.endsWith(" cgroup_enable=memory cgroup_memory=1\n"),
             cmdline.constData());
    QVERIFY(!pi.has("boot/firmware/vantory-firstboot.sh"));
    QVERIFY(pi.has("boot/firmware/cmdline.txt.vantory-backup"));

    QCOMPARE(pi.read("var/lib/vantory/corvel-card-id"), kCardID.toUtf8() + "\n");
    QCOMPARE(pi.modeOf("var/lib/vantory/corvel-card-id"), QString("644 0"));
    QVERIFY(!pi.has("var/lib/vantory/installed"));

    // The script runs as root, so both the folder and the file have to be handed to uid 1000. sshd
    // by default ignores keys whose file or folder others can write to.
    QCOMPARE(pi.modeOf("home/anna/.ssh"), QString("700 1000"));
    QCOMPARE(pi.modeOf("home/anna/.ssh/authorized_keys"), QString("600 1000"));
    QCOMPARE(pi.read("home/anna/.ssh/authorized_keys"), kOtherKey.toUtf8() + "\n" + kKey.toUtf8() + "\n");

    QCOMPARE(pi.read("etc/sudoers.d/010-vantory-nopasswd"), QByteArray("anna ALL=(ALL) NOPASSWD: ALL\n"));
    QCOMPARE(pi.modeOf("etc/sudoers.d/010-vantory-nopasswd"), QString("440 0"));
    // sudo skips names with a dot in this folder, so a file under the pending name has no effect;
    // none may remain once the final one is in place.
    QVERIFY(!pi.has("etc/sudoers.d/.010-vantory-nopasswd.pending"));
    // The real visudo parses the result, since one malformed file in this folder can stop sudo
    // from working at all.
    QCOMPARE(pi.run({"-c", "visudo -cf /etc/sudoers.d/010-vantory-nopasswd"}, false, &output), 0);

    for (const char *file : {"etc/NetworkManager/system-connections/vantory.nmconnection",
                             "etc/wpa_supplicant/wpa_supplicant.conf", "etc/netplan/99-vantory-wifi.yaml"}) {
        // All three network stacks are set up, whichever the Pi uses. Each file is for root alone,
        // and the passphrase must not stand in it as typed.
        QCOMPARE(pi.modeOf(file), QString("600 0"));
        QVERIFY2(!pi.read(file).contains("correct horse"), file);
    }
    QVERIFY(pi.read("etc/wpa_supplicant/wpa_supplicant.conf").startsWith("country=GB\n"));

    // The step script travels inside the first-boot script, so an exact match shows that no dollar
    // sign, quote or backslash was changed by the outer shell on the way.
    QCOMPARE(QString::fromUtf8(pi.read("usrlocal/lib/vantory-install.sh")), installStepScript(options));
    QCOMPARE(pi.modeOf("usrlocal/lib/vantory-install.sh"), QString("755 0"));
    const QByteArray unit = pi.read("etc/systemd/system/vantory-install.service");
    // The newlines at both ends make this match a whole line, not part of a longer one.
    QVERIFY(unit.contains("\nConditionPathExists=!/var/lib/vantory/installed\n"));
    QVERIFY(unit.contains("\nExecStart=/usr/local/lib/vantory-install.sh\n"));

    // The full list is compared, so an extra call, a missing one or a different order fails.
    QCOMPARE(pi.standins(), QStringList({"netplan generate", "raspi-config nonint do_wifi_country GB",
                                         "rfkill unblock wifi", "systemctl enable vantory-install.service"}));
    const QString log = QString::fromUtf8(pi.read("var/log/vantory-firstboot.log"));
    // Each piece is looked for separately, so their order is not checked here. The path printed
    // from $0 shows that firstrun.sh ran as a script of its own, since a sourced one would print
    // the outer script's name.
    for (const char *line : {"\n--- recording which card prepared this Pi\n",
                             "\n--- chaining Raspberry Pi Imager firstrun.sh\nimager ran as /boot/firmware/firstrun.sh\n"
                             "firstrun.sh exited 3\n",
                             "\nauthorised for anna\nanna can now install without a password\n",
                             "\n--- configuring Wi-Fi\n", "\n--- installing the Vantory install unit\n",
                             "\n=== Vantory first boot done ===\n"})
        QVERIFY2(log.contains(QString::fromUtf8(line)), qPrintable(log));
    QVERIFY(log.startsWith("=== Vantory first boot: "));
}

void TestFirstBoot::stageOneWithoutUser()
{
    PiRoot pi(false);
    // Without these folders the script has to leave those parts out. Only the wpa_supplicant
    // folder remains, so that is the one place where the Wi-Fi settings may appear.
    QDir(pi.path("etc/NetworkManager")).removeRecursively();
    QDir(pi.path("etc/netplan")).removeRecursively();
    QDir(pi.path("etc/sudoers.d")).removeRecursively();
    // Written by hand with an argument after the hook. The cut runs from systemd.run to the end of
    // the line, so a=b goes too and "root=x" is left.
    pi.write("boot/firmware/cmdline.txt", "root=x systemd.run=/boot/firmware/vantory-firstboot.sh a=b\n");
    Options options = cardOptions();
    // With no card ID there is nothing to record: neither the file nor its heading in the log may
    // appear.
    options.installID.reset();
    pi.write("boot/firmware/vantory-firstboot.sh", firstBootScript(options).toUtf8());

    QCOMPARE(pi.run({"/boot/firmware/vantory-firstboot.sh"}, false), 0);
    QCOMPARE(pi.read("boot/firmware/cmdline.txt"), QByteArray("root=x\n"));
    QVERIFY(!pi.has("boot/firmware/vantory-firstboot.sh"));
    QVERIFY(!pi.has("var/lib/vantory/corvel-card-id"));
    // The folder itself must stay absent: the script may not create it just to place its rule.
    QVERIFY(!pi.has("etc/sudoers.d"));
    QVERIFY(pi.has("etc/wpa_supplicant/wpa_supplicant.conf"));
    QVERIFY(!pi.has("etc/NetworkManager/system-connections/vantory.nmconnection"));
    const QString log = QString::fromUtf8(pi.read("var/log/vantory-firstboot.log"));
    QVERIFY2(log.contains("\nno user account yet — skipping the SSH key\n"), qPrintable(log));
    QVERIFY(!log.contains("--- recording"));
    // The closing line shows that the script got to its end and did not stop at the missing user.
    QVERIFY(log.endsWith("\n=== Vantory first boot done ===\n"));
}

void TestFirstBoot::stageOneOpenNetwork()
{
    // A card prepared for a network without a password: the Pi's first boot writes it, for each
    // network stack, as a network joined without key management.
    PiRoot pi(true);
    const QString card = pi.path("boot/firmware");
    const CardFolder fixture = CardFolder::fromFixture("bookworm-lite");
    for (const QString &name : QDir(fixture.path).entryList(QDir::Files))
        QFile::copy(fixture.file(name), card + "/" + name);
    Options options = cardOptions();
    options.wifiSSID = QStringLiteral("Library Guest");
    // No password is what makes this an open network.
    options.wifiPassword = QString();
    provision(SDBootVolume::classify("sdb1", "sdb", QUrl::fromLocalFile(card), "bootfs"), options);
    QByteArray output;
    QCOMPARE(pi.run({"/boot/firmware/vantory-firstboot.sh"}, false, &output), 0);

    // NetworkManager's key file, read as a key file: a Wi-Fi connection with no security section.
    const QString nm = pi.path("etc/NetworkManager/system-connections/vantory.nmconnection");
    QProcess keyFile;
    // Python's parser lists the sections in file order, so a security section would show up as an
    // extra name. Interpolation is off so that a percent sign is read as it stands.
    keyFile.start("/usr/bin/python3", {"-c", "import configparser, sys\n"
                                             "c = configparser.ConfigParser(interpolation=None)\n"
                                             "c.read(sys.argv[1])\n"
                                             "print(' '.join(c.sections()), c['wifi']['ssid'])\n",
                                       nm});
    QVERIFY(keyFile.waitForFinished());
    // The network name as decimal bytes, each followed by a semicolon: L is 76, i is 105, the
    // space is 32. In this form no character of a name needs escaping.
    const QString ssidBytes = QStringLiteral("76;105;98;114;97;114;121;32;71;117;101;115;116;");
    QCOMPARE(QString::fromUtf8(keyFile.readAll()).trimmed(), "connection wifi ipv4 ipv6 " + ssidBytes);

    const QByteArray wpa = pi.read("etc/wpa_supplicant/wpa_supplicant.conf");
    // An unquoted ssid is read as hex, so "Library Guest" stands as 4c696272617279204775657374.
    // The match runs to the end of the file, so no other network block can follow.
    QVERIFY2(wpa.endsWith("network={\n\tssid=" + QByteArray("Library Guest").toHex() + "\n\tkey_mgmt=NONE\n}\n"),
             wpa.constData());

    QProcess yaml;
    yaml.start("/usr/bin/python3", {"-c", "import sys, yaml\n"
                                          "d = yaml.safe_load(open(sys.argv[1]))\n"
                                          "print(d['network']['wifis']['wlan0']['access-points'])\n",
                                    pi.path("etc/netplan/99-vantory-wifi.yaml")});
    QVERIFY(yaml.waitForFinished());
    // The empty map is the point: an access point with no password or auth entry is an open one.
    QCOMPARE(yaml.readAll().trimmed(), QByteArray("{'Library Guest': {}}"));
    for (const char *file : {"etc/NetworkManager/system-connections/vantory.nmconnection",
                             "etc/wpa_supplicant/wpa_supplicant.conf", "etc/netplan/99-vantory-wifi.yaml"})
        QCOMPARE(pi.modeOf(file), QString("600 0"));
}

void TestFirstBoot::stageTwo_data()
{
    QTest::addColumn<QString>("installer"); // empty: the server answers 404
    QTest::addColumn<bool>("rightDigest");
    QTest::addColumn<bool>("network");
    QTest::addColumn<QStringList>("expected");  // log lines after the header, in order
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QStringList>("standins");

    // /run/ran is the proof that the installer was started, and the echoed arguments show how it
    // was called.
    const QString ok = "#!/bin/bash\necho '@@STEP:runtime@@'\necho \"installer — args: $*\"\ntouch /run/ran\nexit 0\n";
    const QString fails = "#!/bin/bash\necho '@@ERROR:no room@@'\ntouch /run/ran\nexit 7\n";
    const QString failed = "=== Vantory install failed; it runs again on the next boot ===";
    QTest::addRow("installed") << ok << true << true
                               << QStringList{"@@STEP:network@@", "@@STEP:installer@@", "@@STEP:runtime@@",
                                              "installer — args: --branch main", "=== Vantory install finished ==="}
                               << true << QStringList{"systemctl disable vantory-install.service"};
    // The installer's exit code 7 leaves no marker and no call to disable the unit, which is what
    // lets the next boot try again.
    QTest::addRow("installer fails") << fails << true << true
                                     << QStringList{"@@STEP:network@@", "@@STEP:installer@@", "@@ERROR:no room@@", failed}
                                     << false << QStringList{};
    // The installer is served intact but the options carry another digest, so the script has to
    // stop between downloading and running it.
    QTest::addRow("download not the checked one")
        << ok << false << true
        << QStringList{"@@STEP:network@@", "@@STEP:installer@@",
                       "@@ERROR:The downloaded Vantory installer isn't the one Corvel checked when it prepared this "
                       "card, so it wasn't run. The vantory-hub repository has probably changed since: prepare the card "
                       "again with Corvel, or set the hub up over the network. The Pi is fine and online.@@",
                       failed}
        << false << QStringList{};
    // curl's own message is expected just before the script's explanation, which repeats exit code
    // 22.
    QTest::addRow("refused download") << QString() << true << true
                                      << QStringList{"@@STEP:network@@", "@@STEP:installer@@",
                                                     "curl: (22) The requested URL returned error: 404",
                                                     "@@ERROR:Couldn't download the Vantory installer (curl exit 22). "
                                                     "Exit 22 means the server refused it — usually because the "
                                                     "vantory-hub repository isn't publicly readable, or the branch "
                                                     "doesn't exist. The Pi is fine and online; it tries again by itself "
                                                     "the next time it restarts.@@",
                                                     failed}
                                      << false << QStringList{};
    QStringList waits;
    for (int i = 0; i < 60; ++i)
        waits << "sleep 5";
    QTest::addRow("no route") << ok << true << false
                              << QStringList{"@@STEP:network@@",
                                             "@@ERROR:This Pi is running, but it can't reach the internet, so the hub "
                                             "couldn't be downloaded. Check the Wi-Fi name and password, or plug in a "
                                             "network cable — the install runs again by itself the next time the Pi "
                                             "restarts.@@",
                                             failed}
                              << false << waits;
}

void TestFirstBoot::stageTwo()
{
    QFETCH(QString, installer);
    QFETCH(bool, rightDigest);
    QFETCH(bool, network);
    QFETCH(QStringList, expected);
    QFETCH(bool, installed);
    QFETCH(QStringList, standins);

    // The route of the row before would still be served, so it has to be removed for the 404.
    if (installer.isEmpty())
        m_server.removeRoute(kInstallerPath);
    else
        m_server.setRoute(kInstallerPath, {200, installer.toUtf8()});
    PiRoot pi(true);
    // The bundle where curl looks by default then holds the test server's CA, so the download goes
    // through normal certificate checks.
    QVERIFY(QFile::copy(m_server.caFile(), pi.path("etc/ssl/certs/ca-certificates.crt")));

    Options options = cardOptions();
    options.hosting.webURL = m_server.url("/");
    options.hosting.rawURL = m_server.url("/raw");
    options.hosting.owner = "vantory";
    options.hosting.repository = "vantory-hub";
    // For the failing case this is a well-formed digest of different bytes, so the comparison
    // itself has to reject the download, not a check of its form.
    const QByteArray digest = QCryptographicHash::hash(rightDigest ? installer.toUtf8() : QByteArray("other"),
                                                       QCryptographicHash::Sha256).toHex();
    options.installerSHA256 = QString::fromLatin1(digest);
    // The root starts with an empty /usr/local, and write() creates no folders.
    QDir().mkpath(pi.path("usrlocal/lib"));
    pi.write("usrlocal/lib/vantory-install.sh", installStepScript(options).toUtf8());

    QByteArray output;
    // The step returns 0 in each row, failed installs included; failure is told by the log and the
    // missing marker.
    QCOMPARE(pi.run({"/usr/local/lib/vantory-install.sh"}, network, &output), 0);
    QCOMPARE(output, QByteArray());
    QStringList log = QString::fromUtf8(pi.read("var/log/vantory-firstboot.log")).split('\n', Qt::SkipEmptyParts);
    // The emptiness check comes first because takeFirst() needs an element. It also removes the
    // header, of which only the beginning is fixed, so that the rest can be compared line for
    // line.
    QVERIFY2(!log.isEmpty() && log.takeFirst().startsWith("=== Vantory install: "), qPrintable(log.join('\n')));
    QVERIFY2(log == expected, qPrintable(log.join('\n')));
    QCOMPARE(pi.has("var/lib/vantory/installed"), installed);
    // The unit is disabled only after a finished install; the other rows must not touch it.
    QCOMPARE(pi.standins(), standins);
    // The temporary step script has to be gone however the install ended.
    QVERIFY(!pi.has("run/vantory-install-step.sh"));
    // A download that fails its check never runs.
    if (!rightDigest)
        QVERIFY(!pi.has("run/ran"));
}

// No display is needed, only the core application object.
QTEST_GUILESS_MAIN(TestFirstBoot)
#include "tst_firstboot.moc"
