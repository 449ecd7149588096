#pragma once

#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// Real OpenSSH servers on loopback addresses standing in for Raspberry Pis.
//
// A FakePiLab owns everything it makes: a private folder, three test accounts
// (one with a password, one that signs in with keys only, one with a password
// and passwordless sudo), one sshd per FakePi, and the client's own ssh
// configuration and known-hosts file. Each sshd runs in a private mount namespace
// (its /run is a fresh tmpfs), listens on its own 127.0.x.y address and a free
// port, and has its own host key. The client configuration maps each address to
// its port and records host keys under the bare address, as for a Pi on port 22,
// so the code under test keeps its port-22 command line.
//
// Needs root (unshare, useradd). Tear-down stops every sshd it started and
// removes every account and sudo rule, also when a test failed; accounts left
// by a crashed earlier run are removed when the next lab sets up.
//
// Typical use (see tests/install/tst_sshsignin.cpp):
//
//     FakePiLab m_lab;                       // a test-class member: torn down with it
//     void initTestCase() {
//         if (const QString why = FakePiLab::unavailableReason(); !why.isEmpty())
//             skipWholeTest(why);            // skipping.h; SKIP_RETURN_CODE 77 in CMake
//         QString error;
//         QVERIFY2(m_lab.setUp(&error), qPrintable(error));
//         m_pi = m_lab.addPi(&error);        // sshd on 127.0.x.y
//         QVERIFY2(m_pi, qPrintable(error));
//         useLabForAppSession(m_lab);         // labsession.h: the app's ssh session uses the lab's files
//         // and set XDG_DATA_HOME / XDG_RUNTIME_DIR to folders of the test
//     }
//     void cleanupTestCase() { m_lab.tearDown(); }
//
// Sign in as m_lab.passwordUser() with its password (sudo asks for it), as
// m_lab.keyUser() after m_lab.authorizeKey() (no sudo), or as m_lab.sudoUser()
// (password; "sudo -n" works). Accounts have bash as login shell and a home below
// the lab's folder.
//
// Each Pi's mount namespace has a machine of its own: /var/lib, /var/log and /dev
// are overlays whose changes land in the Pi's folder, /etc/sudoers.d (holding the
// accounts' sudo rules) and /usr/local/bin are private folders, and /usr/bin has no
// systemctl, systemd-run, journalctl or udevadm. Stand-ins for those four live in
// the Pi's /usr/local/bin and keep their state in controlPath():
//   systemd-run  starts the command in the background, as its own session, and
//                records the unit (units/<unit>.pid, .command, .description, and
//                .exit when it ended);
//   systemctl    is-active answers from the unit's record (active, failed or
//                inactive) or, when the file "is-active" exists, its first line;
//                reset-failed turns a failed run into an ended one; restart runs the
//                unit's recorded command again (split at spaces) as systemd-run does;
//                get-default answers multi-user.target;
//   journalctl   prints the file "journal";
//   udevadm      info --name=PATH prints the file udev/<PATH with "/" as "_">;
//   vantory-hubctl  (the hub's control command: claim, pairing-code, status, update)
//                records each call as a line in hubctl/calls, prints the file
//                hubctl/<subcommand> and exits with the number in
//                hubctl/<subcommand>.exit (0 without one), or runs the script
//                hubctl/<subcommand>.sh with sh when there is one (streamed output,
//                its exit status); removeCommand() makes it absent.
// With setTrustedCA() the Pis' system CA bundle holds only that CA, so curl on a
// Pi checks certificates as usual against a local HTTPS server. Nothing of the
// host's own /var, /dev or /etc/sudoers.d is written.
class FakePi
{
public:
    QString address() const { return m_address; }
    quint16 port() const { return m_port; }
    bool isRunning() const;
    // The server's log, for failure messages.
    QString log() const;

    bool start(QString *error);
    void stop();
    // Stops the server, gives it a fresh host key and starts it again on the same
    // address and port: what a Pi with a newly written card looks like.
    bool restartWithNewHostKey(QString *error);

    // Runs `script` with sh as root inside the Pi's mount namespace; its output
    // (merged) goes to *output. False when it could not run or exited non-zero.
    bool runAsRoot(const QString &script, QString *output = nullptr) const;
    // A file of the Pi as the Pi sees it; empty when it cannot be read.
    QByteArray readFile(const QString &piPath) const;
    bool writeFile(const QString &piPath, const QByteArray &bytes, const QString &mode = QStringLiteral("0644")) const;
    // The stand-ins' state folder (on the host).
    QString controlPath(const QString &name = QString()) const;
    // Removes a stand-in, so that the command is not found on the Pi.
    bool removeCommand(const QString &name) const;
    // Waits until the unit's command has ended; its exit status, or -1 on time-out.
    int waitForUnitEnd(const QString &unit, int timeoutMs) const;
    // Stops every unit the systemd-run stand-in started.
    void stopUnits() const;

private:
    friend class FakePiLab;
    FakePi(QString address, quint16 port, QString folder, QStringList users, QString sudoRules, QString caFile);
    bool writeConfig(QString *error) const;
    bool makeHostKey(QString *error) const;
    bool writeMachine(QString *error) const;

    QString m_address;
    quint16 m_port = 0;
    QString m_folder;
    QStringList m_users;
    QString m_sudoRules;
    QString m_caFile;
    std::unique_ptr<QProcess> m_process;
};

struct FakePiUser
{
    QString name;
    QString password; // empty for the key-only account
    QString home;
};

class FakePiLab
{
public:
    FakePiLab();
    ~FakePiLab();
    FakePiLab(const FakePiLab &) = delete;
    FakePiLab &operator=(const FakePiLab &) = delete;

    // Empty when the lab can run here; otherwise why not (not root: the only reason to skip).
    static QString unavailableReason();
    // The first tool the lab needs that is not installed, or empty. setUp() fails with it.
    static QString missingTool();

    bool setUp(QString *error);
    void tearDown();

    const FakePiUser &passwordUser() const { return m_users.at(0); }
    const FakePiUser &keyUser() const { return m_users.at(1); }
    const FakePiUser &sudoUser() const { return m_users.at(2); }

    // Starts a new Pi on the next address. Null, with *error, when it fails.
    FakePi *addPi(QString *error);
    // An address whose mapped port has no server: connections are refused.
    QString closedHost();
    // The port the client configuration maps a closed host's address to (0 when unknown), for a
    // test that puts its own listener there.
    quint16 closedPort(const QString &address) const;
    // Maps a host name (what the network calls `pi`, such as "kitchen-pi.local") to the Pi's port
    // in the client configuration, its host key recorded under that name. The name itself must
    // resolve to the Pi's address by other means (a hosts file of the test's own).
    bool addHostName(const FakePi *pi, const QString &name, QString *error);

    // The PEM CA that later Pis trust (their whole system bundle); set before addPi().
    void setTrustedCA(const QString &caFile) { m_caFile = caFile; }

    // A stand-in for the hub's installer, to be served to the Pis: it prints its
    // arguments (one "arg=" line each), a line with "—", the STEP markers of a hub
    // install with a plain line after each, a BOARD and a PAIRING marker and, with
    // exitCode 0, "@@DONE@@"; otherwise an ERROR marker after the "download" step.
    // It then exits with exitCode.
    static QByteArray testInstallerScript(int exitCode = 0);

    // Adds a public key line to the user's authorised keys.
    bool authorizeKey(const FakePiUser &user, const QString &publicKeyLine, QString *error);

    QString folder() const { return m_dir ? m_dir->path() : QString(); }
    QString clientConfigPath() const { return folder() + QStringLiteral("/ssh_config"); }
    QString knownHostsPath() const { return folder() + QStringLiteral("/known_hosts"); }
    // An ssh client reaches the lab's Pis with -F clientConfigPath() and
    // UserKnownHostsFile=knownHostsPath() (labsession.h hands both to a session).

private:
    bool createUser(const QString &name, const QString &password, bool sudo, QString *error);
    bool writeClientConfig(QString *error) const;
    QString nextAddress();
    static void removeStaleUsers();

    std::unique_ptr<QTemporaryDir> m_dir;
    QList<FakePiUser> m_users;
    QString m_caFile;
    QList<FakePi *> m_pis;
    QList<QPair<QString, quint16>> m_closed;
    QList<QPair<QString, quint16>> m_names;
    int m_labIndex = 0;
    int m_nextHost = 2;
};
