// Runs the Qt Quick tests of the SSH install page's watching views (panel, notes, details,
// bottom bar) against the real install monitor, driven by scripted status runs and the hub
// simulator through `watchLab`, and saves a screenshot of every state for a person to look at.

#include "piinstallwatchrig.h"
#include "focusring.h"
#include "qmlwarnings.h"
#include "screenshot.h"

#include "design/typeface.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

Q_IMPORT_QML_PLUGIN(Corvel_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Corvel_HubPagePlugin)
Q_IMPORT_QML_PLUGIN(Corvel_WizardPlugin)

// Puts one fresh rig into each state the views show.
class WatchLab : public QObject
{
    Q_OBJECT
    Q_PROPERTY(PiInstallWatchModel *model READ model NOTIFY rigChanged)

public:
    PiInstallWatchModel *model() const { return m_rig ? &m_rig->model : nullptr; }

    Q_INVOKABLE void reset()
    {
        m_rig.reset();
        m_rig = std::make_unique<Rig>(true);
        // The checklist's own view reads the system clock: the rig's clock starts there.
        m_rig->now = QDateTime::currentDateTimeUtc();
        m_rig->model.setKeyPath([] { return QStringLiteral("/home/pi user/.local/share/vantory-corvel/id_ed25519_vantory"); });
        // An owned hub without this install's id: not this install's, so it stays out of the way
        // until hubUp() makes it this install's.
        m_rig->setHub(QStringLiteral("Maple <b>House</b>"), true);
        emit rigChanged();
    }

    Q_INVOKABLE void launching()
    {
        m_rig->page.set("phase", int(PiInstallWatchModel::Launching));
        m_rig->page.set("host", QStringLiteral("raspberrypi.local"));
    }

    // Signed in, three steps along, with log lines from the Pi.
    Q_INVOKABLE void installing()
    {
        const QDateTime now = m_rig->now;
        m_rig->now = now.addSecs(-140);
        m_rig->watch();
        m_rig->check(verified({}, {"@@BOARD:Raspberry Pi 4 Model B Rev 1.4@@", "@@STEP:installer@@",
                                   "Fetching the installer", "@@STEP:system@@", "Get:1 http://deb.debian.org bookworm InRelease",
                                   "@@STEP:runtime@@", "Unpacking nodejs (22.11.0) <b>…</b>"}));
        m_rig->now = now;
        m_rig->model.refresh();
    }

    Q_INVOKABLE void waiting()
    {
        m_rig->watch();
        m_rig->check(verified({}, {"@@STEP:installer@@", "@@STEP:system@@", "@@DONE@@"}));
    }

    // Stopped with the Pi's reason, a warning and a refused relaunch.
    Q_INVOKABLE void failed()
    {
        m_rig->watch();
        m_rig->check(verified({}, {"@@STEP:installer@@", "@@STEP:system@@",
                                   "@@WARN:Under-voltage was reported while downloading.@@",
                                   "E: Unable to fetch some archives",
                                   "@@ERROR:apt could not fetch its packages: <i>Temporary failure resolving "
                                   "deb.debian.org</i>@@"}));
        m_rig->relaunchAnswer = {false, QStringLiteral("Corvel couldn't start the installer again: the Pi didn't answer."),
                                 false};
        awaitTask(m_rig->monitor->tryAgain());
    }

    // The hub answers; signed in or not, with or without a code.
    Q_INVOKABLE void hubUp(bool signedIn)
    {
        if (!signedIn) {
            m_rig->readAnswer = {std::nullopt, QStringLiteral("The Pi didn't answer over SSH in time."), std::nullopt, {}};
        }
        m_rig->setHub(QStringLiteral("Maple <b>House</b>"), false);
        m_rig->watch();
        const QStringList log{"@@STEP:system@@", "@@CAPABILITIES:Zigbee and Matter@@", "@@RADIO_BUDGET:one@@", "@@DONE@@"};
        if (signedIn)
            m_rig->check(verified({"hub=1", "hubid=hub-1"}, log));
        else
            m_rig->check(refused(QStringLiteral("ssh: connect to host 127.0.0.1 port 22: Connection timed out")));
    }

    // The hub answers while the power-up step runs; that step then fails in the Pi's words.
    Q_INVOKABLE void hubUpThenFails()
    {
        m_rig->setHub(QStringLiteral("Maple"), false);
        m_rig->watch();
        m_rig->check(verified({"hub=1", "hubid=hub-1"}, {"@@STEP:start@@", "Services restarted", "@@STEP:autostart@@"}));
        m_rig->check(verified({}, {"@@ERROR:systemctl couldn't enable <b>vantory-hubd</b>: read-only file system@@"}));
    }

    // The sign-in page with a problem and a changed key.
    Q_INVOKABLE void signInProblem()
    {
        m_rig->page.set("phase", int(PiInstallWatchModel::SignIn));
        m_rig->page.set("hostKeyChanged", true);
        m_rig->page.set("signInProblem",
                        QStringLiteral("raspberrypi.local has a different identity key than the one this computer "
                                       "recorded. If the Pi was set up again, forget the old key."));
    }

    // A step that has run for 26 minutes, and the monitor's own notes.
    Q_INVOKABLE void longStep()
    {
        m_rig->page.set("sudoNote",
                        QStringLiteral("The install is running, but Corvel couldn't leave “pi” able to run administrator "
                                       "commands without a password — the Pi wouldn't accept the rule."));
        const QDateTime now = m_rig->now;
        m_rig->now = now.addSecs(-26 * 60);
        m_rig->watch();
        m_rig->check(verified({}, {"@@STEP:installer@@", "@@STEP:system@@"}));
        m_rig->check(refused(QStringLiteral("pi@127.0.0.1: Permission denied (publickey).")));
        m_rig->now = now;
        m_rig->model.refresh();
    }

    Q_INVOKABLE bool screenshot(QQuickItem *item, const QString &name) const
    {
        return saveScreenshot(item, QStringLiteral("piinstallwatch-") + name);
    }

signals:
    void rigChanged();

private:
    std::unique_ptr<Rig> m_rig;
};

class Setup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        qputenv("XDG_DATA_HOME", m_home.filePath(QStringLiteral("data")).toUtf8());
        registerAppFonts();
    }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        QmlWarnings::watch(engine);
        engine->addImportPath(QStringLiteral("qrc:/"));
        engine->rootContext()->setContextProperty(QStringLiteral("watchLab"), &m_lab);
        engine->rootContext()->setContextProperty(QStringLiteral("focusRings"), &m_focusRings);
    }

private:
    FocusRingProbe m_focusRings;
    QTemporaryDir m_home;
    WatchLab m_lab;
};

CORVEL_QUICK_TEST_MAIN_WITH_SETUP(piinstallwatch, Setup)

#include "piinstallwatch_qml.moc"
