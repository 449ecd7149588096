// Runs the Qt Quick tests of the SSH install page on the real wizard view. The Pi finder is real
// with its network seams scripted: two "Pis" greet on loopback SSH ports under well-known Pi
// names. The check, the key and the launch answer as `piLab` says, so every phase can be shown;
// `piLab.screenshot` saves PNGs for a person to look at.

#include "piinstalltesting.h"
#include "focusring.h"
#include "qmlwarnings.h"
#include "contrast.h"
#include "screenshot.h"
#include "sshgreeter.h"
#include "settle.h"

#include "design/typeface.h"
#include "wizard/wizardservices.h"

#include <QCoroSignal>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

// Stands in for the outside world behind the SSH install page and hands it to Qt Quick Test. A QML
// test sets the next answers through the `piLab` context property; the page later calls the
// service lambdas, which read those same fields and record what they were given. Setup runs first:
// applicationAvailable() starts the greeters and builds the services, then qmlEngineAvailable()
// publishes them to the engine. Name lookups go through one shared map, so a test can make the
// machines appear or vanish without rebuilding the services.
Q_IMPORT_QML_PLUGIN(Corvel_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Corvel_HubPagePlugin)
Q_IMPORT_QML_PLUGIN(Corvel_WizardPlugin)

using namespace Qt::StringLiterals;

namespace {

class MapNames : public HostResolver
{
public:
    QHash<QString, QString> names;
    QCoro::Task<std::optional<QString>> resolveIPv4(QString name) override
    {
        // An unknown name gives nullopt, as a failed lookup would. Nothing suspends between the
        // find and the copy, so the iterator can't go stale.
        const auto found = names.constFind(name);
        co_return found == names.cend() ? std::nullopt : std::optional(*found);
    }
};

} // namespace

class PiLab : public QObject
{
    Q_OBJECT
public:
    bool start(QString *error)
    {
        // Two machines that greet like Debian's sshd, on one port of two loopback addresses.
        if (!m_pi.listen(QHostAddress(u"127.77.26.2"_s), 0)) {
            *error = m_pi.errorString();
            return false;
        }
        // The finder takes a single SSH port for all candidates, so the second greeter must reuse
        // the port the system picked for the first (0 asks for a free one). Separate loopback
        // addresses let both hold it.
        if (!m_other.listen(QHostAddress(u"127.77.26.3"_s), m_pi.serverPort())) {
            *error = m_other.errorString();
            return false;
        }
        findMachines(true);
        return true;
    }

    // Call only after start() has succeeded: the port is copied here. The lambdas keep a bare
    // `this`, so the lab must outlive the returned services.
    PiInstallServices services()
    {
        PiInstallServices s = offlinePiInstallServices();
        const quint16 port = m_pi.serverPort();
        std::shared_ptr<MapNames> names = m_names;
        s.makeFinder = [port, names](QObject *parent) {
            PiCandidateFinder::Services fs;
            fs.makeBrowser = [](QObject *p) { return new FakeDnsSdSource(p); };
            // No interfaces and an empty ARP table leave the real network out, so results don't
            // depend on the machine running the test.
            fs.interfaces = [] { return QList<LANInterfaceAddress>(); };
            fs.arpTable = [] { return QString(); };
            fs.resolver = names;
            PiCandidateFinder::Timing timing;
            timing.sshPort = port;
            // Kept apart from the greeters' port, so neither of them answers as a hub.
            timing.hubPort = 1;
            timing.nameProbeTimeout = std::chrono::milliseconds(800);
            timing.hubCheckTimeout = 0.5;
            return new PiCandidateFinder(fs, timing, parent);
        };
        s.preflight = [this](SSHInstaller::Target target, QPointer<QObject>) -> QCoro::Task<SSHInstaller::Preflight> {
            // Recorded before any hold, so a test can read them while the check is still waiting.
            // Only whether a password came is kept, not its text.
            m_lastUser = target.user;
            m_lastHadPassword = !target.password.isEmpty();
            // A held check stays suspended until release(). `m_next` is read after that, so
            // nextCheck() called during the hold still decides the answer. The captured `this`
            // lives in the lambda, which must therefore outlive the wait.
            if (m_hold)
                co_await qCoro(this, &PiLab::released);
            co_return answer(m_next);
        };
        s.succeeds = [](SSHInstaller::Target, QString, QPointer<QObject>) -> QCoro::Task<bool> { co_return true; };
        s.ensureKey = []() -> QCoro::Task<std::optional<QString>> { co_return u"ssh-ed25519 AAAA corvel"_s; };
        s.launch = [this](SSHInstaller::Target target, QString, bool,
                          QPointer<QObject>) -> QCoro::Task<SSHInstaller::LaunchOutcome> {
            m_lastAdapter = target.zigbeeAdapter;
            if (m_hold)
                co_await qCoro(this, &PiLab::released);
            // One flag drives the outcome: true gives true, true and no message; false gives
            // false, false and the refusal text. It too is read after the hold.
            co_return SSHInstaller::LaunchOutcome{m_launches, m_launches, m_launches ? std::nullopt
                                                                                    : std::optional(u"The Pi refused to start the installer."_s), false};
        };
        // Nothing is stored and nothing is remembered, so no page starts with a Pi left over from
        // an earlier test.
        s.rememberPi = [](const KnownPi &) {};
        s.savePending = [](const PendingPiInstall &) {};
        s.clearPending = [] {};
        s.knownUser = [](QString) { return std::optional<QString>(); };
        s.knownPis = [] { return QList<KnownPi>(); };
        return s;
    }

    // What the next check answers: "fit", "radios", "small", "needsPassword", "signIn",
    // "noInternet", "unsupported".
    Q_INVOKABLE void nextCheck(const QString &kind) { m_next = kind; }
    // Turning this off affects later calls only; one already waiting still needs release().
    Q_INVOKABLE void hold(bool hold) { m_hold = hold; }
    // Wakes whatever is waiting now, check or launch. The signal isn't remembered, so releasing
    // before the call has begun to wait does nothing for it.
    Q_INVOKABLE void release() { emit released(); }
    Q_INVOKABLE void launches(bool ok) { m_launches = ok; }
    Q_INVOKABLE QString lastUser() const { return m_lastUser; }
    Q_INVOKABLE bool lastHadPassword() const { return m_lastHadPassword; }
    Q_INVOKABLE QString lastAdapter() const { return m_lastAdapter; }

    // Whether the finders of pages opened from now on find the two machines (they find none
    // when not).
    Q_INVOKABLE void findMachines(bool find)
    {
        // Cleared first, so the result depends only on the latest call. Finders share this map, so
        // a lookup made later by an open page sees the change too.
        m_names->names.clear();
        if (find) {
            m_names->names.insert(u"raspberrypi.local"_s, u"127.77.26.2"_s);
            m_names->names.insert(u"pi.local"_s, u"127.77.26.3"_s);
        }
    }

    // The whole window as a PNG (screenshot.h).
    Q_INVOKABLE bool screenshot(QQuickItem *item, const QString &name) const
    {
        return saveScreenshot(item, u"piinstall-"_s + name);
    }

    // A text as drawn against what is behind it (contrast.h); `part` in the item's coordinates.
    Q_INVOKABLE double textContrast(QQuickItem *item, const QRectF &part = {}) const
    {
        return contrast::textOf(item, part);
    }

signals:
    void released();

private:
    // Starts from a healthy Pi and changes only what the kind needs. "fit" has no branch of its
    // own: it and any unrecognised kind reach the last one, the only one that sets
    // passwordlessSudo.
    static SSHInstaller::Preflight answer(const QString &kind)
    {
        SSHInstaller::Preflight p;
        p.model = u"Raspberry Pi 4 Model B Rev 1.4"_s;
        p.hostName = u"raspberrypi"_s;
        p.operatingSystem = u"Debian GNU/Linux 12 (bookworm)"_s;
        p.memoryMB = 3796;
        p.defaultTarget = u"multi-user.target"_s;
        p.hasInternet = true;
        if (kind == u"radios") {
            // Two adapters, so there is a choice to make; lastAdapter() tells which one reached
            // the launch.
            for (const QString &path : {u"/dev/serial/by-id/usb-1a86_USB_Serial-if00-port0"_s, u"/dev/ttyACM0"_s}) {
                SerialDevice d;
                d.path = path;
                p.serialDevices.append(d);
            }
        } else if (kind == u"small") {
            p.memoryMB = 1024;
            p.defaultTarget = u"graphical.target"_s;
            SerialDevice d;
            d.path = u"/dev/ttyUSB0"_s;
            p.serialDevices.append(d);
        } else if (kind == u"needsPassword") {
            p.refusal = SSHInstaller::Refusal::NeedsPassword;
            p.problem = u"Signed in, but this account can't run administrator commands without a password."_s;
        } else if (kind == u"signIn") {
            // Without a sign-in nothing could be read from the Pi, so the facts filled in above
            // are dropped. This must come before the refusal is set.
            p = {};
            p.refusal = SSHInstaller::Refusal::SignIn;
            p.problem = u"The Pi turned the password down."_s;
            p.hostKeyChanged = true;
        } else if (kind == u"noInternet") {
            p.hasInternet = false;
            p.refusal = SSHInstaller::Refusal::NoInternet;
            p.problem = u"This Pi is answering, but it can't reach the internet."_s;
        } else if (kind == u"unsupported") {
            p.architecture = u"armv7l"_s;
            p.refusal = SSHInstaller::Refusal::UnsupportedMachine;
            p.problem = u"This Pi runs a 32-bit system; the hub needs 64-bit Raspberry Pi OS."_s;
        } else {
            p.passwordlessSudo = true;
        }
        return p;
    }

    SSHGreeter m_pi{"SSH-2.0-OpenSSH_9.2p1 Debian-2+deb12u3\r\n"};
    SSHGreeter m_other{"SSH-2.0-OpenSSH_9.6\r\n"};
    // Shared with each finder's resolver, so the map lives as long as its last user.
    std::shared_ptr<MapNames> m_names = std::make_shared<MapNames>();
    QString m_next = u"fit"_s;
    bool m_hold = false;
    bool m_launches = true;
    QString m_lastUser;
    bool m_lastHadPassword = false;
    QString m_lastAdapter;
};

class Setup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        // Set before the services exist, so data paths looked up from then on fall in the
        // temporary directory rather than the user's own.
        qputenv("XDG_DATA_HOME", m_home.filePath(u"data"_s).toUtf8());
        QString error;
        if (!m_lab.start(&error))
            qFatal("pi lab: %s", qPrintable(error));
        registerAppFonts();
        WizardServices::Pages pages;
        // Must follow start(), or the finders would be given port 0.
        pages.piInstall = m_lab.services();
        m_services = std::make_unique<WizardServices>(WizardServices::Shared{}, pages);
    }
    // The pages went with the test's window while their hub probes were in flight; the probes'
    // last steps are posted.
    void cleanupTestCase() { settleQueuedWork(); }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        QmlWarnings::watch(engine);
        engine->addImportPath(u"qrc:/"_s);
        // The engine doesn't own context objects; they stay members of Setup.
        engine->rootContext()->setContextProperty(u"piLab"_s, &m_lab);
        engine->rootContext()->setContextProperty(QStringLiteral("focusRings"), &m_focusRings);
        engine->rootContext()->setContextProperty(u"wizardServices"_s, m_services.get());
    }

private:
    FocusRingProbe m_focusRings;
    QTemporaryDir m_home;
    PiLab m_lab;
    // Declared after the lab so that it is destroyed first, while the lab its lambdas point to
    // still exists.
    std::unique_ptr<WizardServices> m_services;
};

CORVEL_QUICK_TEST_MAIN_WITH_SETUP(piinstallview, Setup)

#include "tst_piinstallview_qml.moc"
