// The first-boot page in the real wizard view, in a real X server, once per appearance: the card
// from a stand-in UDisks2 service on the test's own bus, the Pi behind a scripted ssh, the hub
// from the simulator on 127.0.0.1, the clock moved by hand. It walks the page from the card to
// the hub and saves a PNG of every stage, the notes, the details and the stop dialog.
#include "cardfolder.h"
#include "coroutines.h"
#include "design/typeface.h"
#include "fakeudisks.h"
#include "firstboottesting.h"
#include "hubsim.h"
#include "inertfirstbootpages.h"

#include "install/remoteshell.h"
#include "install/remoteshellfake.h"
#include "platform/cancellation.h"
#include "platform/avahifake.h"
#include "focusring.h"
#include "qmlwarnings.h"
#include "screenshot.h"
#include "wizard/sdfirstbootmodel.h"
#include "wizard/wizardservices.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Corvel_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Corvel_InstallPlugin)
Q_IMPORT_QML_PLUGIN(Corvel_HubPagePlugin)
Q_IMPORT_QML_PLUGIN(Corvel_WizardPlugin)

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace firstboottesting;
using Stage = FirstBootMonitor::Stage;

namespace {

const QString kCardID = u"1b4e28ba-2fa1-41d2-883f-0016d3cca427"_s;

QStringList cardLines(const QStringList &more, const QStringList &log = {})
{
    return QStringList{u"ours=1"_s, u"card="_s + kCardID} + more + QStringList{u"===VANTORY-CORVEL-LOG==="_s} + log;
}

// The record of a card prepared for "pi" on the host name kitchen-hub, without its folder.
SDPreparedCard cardRecord()
{
    SDPreparedCard card;
    card.wholeDiskBSDName = u"sdb"_s;
    card.volumeBSDName = u"sdb1"_s;
    card.volumeName = u"bootfs"_s;
    card.userName = u"pi"_s;
    card.hostName = u"kitchen-hub"_s;
    card.installID = kCardID;
    card.preparedAt = QDateTime::currentDateTimeUtc();
    return card;
}

} // namespace

class TestSDFirstBootView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void walk();
    void signInProblem();
    void overdueAndPairingHelp();
    void changedKeyWithTheHubUp();

private:
    // A pairing-code read: counted, held while m_holdPairingRead, then m_pairingRead.
    static QCoro::Task<FirstBootMonitor::PairingRead> pairingRead(TestSDFirstBootView *test, QPointer<QObject> owner);
    std::unique_ptr<QQuickWindow> show();
    void save(const QString &name);
    // Shows a fresh wizard (with a fresh ssh) resumed at `card`'s first-boot page, looking for
    // the Pi; its model, or null.
    SDFirstBootModel *resume(const SDPreparedCard &card);
    // Opens a disclosure of the page by clicking its header.
    void open(const char *disclosure);
    QQuickItem *child(const char *name) const;
    // Presses a button of the page (it may lie below the window's edge).
    void press(const char *name);

    QTemporaryDir m_home;
    // The pages' services, named `wizardServices` in the engine's context.
    std::unique_ptr<WizardServices> m_services;
    QQmlEngine m_engine;
    HubSim m_hub;
    FakeUDisks m_udisks;
    std::unique_ptr<UDisks2Source> m_source;
    // Each test's pages get a fresh shell (what one test queued never reaches another's Pi).
    std::unique_ptr<ScriptedRemoteShell> m_shellHolder = std::make_unique<ScriptedRemoteShell>();
    ScriptedRemoteShell &shell() { return *m_shellHolder; }
    FakeClock m_clock;
    // What the monitor's pairing-code read answers, whether it waits first, how many began.
    FirstBootMonitor::PairingRead m_pairingRead{u"482913"_s, std::nullopt};
    bool m_holdPairingRead = false;
    int m_pairingReads = 0;
    QList<SDFirstBootModel::MountedVolume> m_mounts;
    std::unique_ptr<QQuickWindow> m_window;
    QQuickItem *m_page = nullptr;
};

void TestSDFirstBootView::initTestCase()
{
    QVERIFY(m_home.isValid());
    qputenv("XDG_DATA_HOME", m_home.filePath(u"data"_s).toUtf8());
    QQuickStyle::setStyle(u"Basic"_s);
    registerAppFonts();
    m_engine.addImportPath(u"qrc:/"_s);
    QmlWarnings::watch(&m_engine);
    m_hub.loadDefaultFixture();
    QVERIFY(m_hub.start(QHostAddress::LocalHost, 0));
    QString error;
    QVERIFY2(m_udisks.start(&error), qPrintable(error));
    m_source = std::make_unique<UDisks2Source>(QDBusConnection::sessionBus());

    const int hubPort = m_hub.port();
    WizardServices::Pages pages;
    pages.firstBoot = [this, hubPort] {
        SDFirstBootModel::Services s;
        s.disks = m_source.get();
        s.makeFinder = [](QObject *parent) { return makeOfflineFinder(parent); };
        s.makeMonitor = [this, hubPort](QObject *parent) {
            FirstBootMonitor::Timing timing;
            timing.hubPort = hubPort;
            timing.hubProbeTimeout = 2.0;
            return new FirstBootMonitor(
                *m_shellHolder, timing, m_clock.clock(),
                [this](QString, std::optional<QString>, std::optional<QString>, QPointer<QObject> owner) {
                    return pairingRead(this, std::move(owner));
                },
                parent);
        };
        s.mountedVolumes = [this] { return m_mounts; };
        s.now = [this] { return m_clock.now; };
        s.sleep = [](std::chrono::milliseconds) -> QCoro::Task<> { co_await QCoro::sleepFor(5ms); };
        s.keyPath = [] { return std::optional<QString>(u"/home/robin/.local/share/vantory-corvel/id_ed25519_vantory"_s); };
        return s;
    }();
    m_services = std::make_unique<WizardServices>(WizardServices::Shared{}, pages);
    m_engine.rootContext()->setContextProperty(u"wizardServices"_s, m_services.get());
    // Forgetting a host key edits the test's own known-hosts file, never the machine's.
    SSHSession::system().setSettings({{}, m_home.filePath(u"known_hosts"_s), {}});
}

QCoro::Task<FirstBootMonitor::PairingRead> TestSDFirstBootView::pairingRead(TestSDFirstBootView *test,
                                                                            QPointer<QObject> owner)
{
    ++test->m_pairingReads;
    while (test->m_holdPairingRead) {
        co_await QCoro::sleepFor(5ms);
        if (!owner)
            throw OperationCancelled{};
    }
    co_return test->m_pairingRead;
}

void TestSDFirstBootView::cleanupTestCase()
{
    m_window.reset();
    settleEndedLoop(m_clock, shell().runs());
    m_source.reset();
    CORVEL_VERIFY_NO_QML_WARNINGS();
}

void TestSDFirstBootView::cleanup()
{
    CORVEL_VERIFY_NO_QML_WARNINGS();
}

std::unique_ptr<QQuickWindow> TestSDFirstBootView::show()
{
    QQmlComponent component(&m_engine);
    component.setData(R"(
        import Corvel.Design
        import Corvel.Wizard
        import QtQuick
        Window {
            width: 820
            height: 1280
            color: CorvelPalette.canvas
            WizardView { objectName: "wizard"; anchors.fill: parent; services: wizardServices }
        })",
                      QUrl(u"qrc:/firstboot.qml"_s));
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(component.create()));
    if (!window) {
        qWarning() << component.errors();
        return nullptr;
    }
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        return nullptr;
    return window;
}

void TestSDFirstBootView::save(const QString &name)
{
    QTest::qWait(400); // the panels' state animations
    QVERIFY(saveScreenshot(m_window.get(), u"firstboot-"_s + name));
}

QQuickItem *TestSDFirstBootView::child(const char *name) const
{
    return m_page->findChild<QQuickItem *>(QString::fromLatin1(name));
}

void TestSDFirstBootView::press(const char *name)
{
    QQuickItem *button = child(name);
    QVERIFY(button);
    QVERIFY(button->isVisible() && button->isEnabled());
    QVERIFY(QMetaObject::invokeMethod(button, "clicked"));
}

void TestSDFirstBootView::open(const char *disclosure)
{
    QQuickItem *item = child(disclosure);
    QVERIFY(item);
    QVERIFY(item->isVisible());
    auto *state = item->property("disclosure").value<QObject *>();
    QVERIFY(state);
    if (!state->property("isOpen").toBool())
        QMetaObject::invokeMethod(state, "toggle");
    QTRY_VERIFY(state->property("isRevealed").toBool());
}

void TestSDFirstBootView::walk()
{
    CardFolder folder = CardFolder::fromFixture(u"bookworm-lite"_s);
    folder.write(u"vantory-firstboot.sh"_s, "#!/bin/sh\nVANTORY_CARD_ID='" + kCardID.toUtf8() + "'\n");
    m_udisks.add(u"drives/reader"_s, FakeUDisks::drive(true, true, true));
    m_udisks.add(u"block_devices/sdb"_s, FakeUDisks::disk(u"sdb"_s, 32'000'000'000, u"drives/reader"_s));
    m_udisks.add(u"block_devices/sdb1"_s, FakeUDisks::partition(u"sdb1"_s, u"block_devices/sdb"_s, u"drives/reader"_s,
                                                                folder.path, u"bootfs"_s, u"4A1B-2C3D"_s));
    m_mounts = {{folder.path, u"/dev/sdb1"_s}};

    SDPreparedCard card;
    card.wholeDiskBSDName = u"sdb"_s;
    card.volumeBSDName = u"sdb1"_s;
    card.volumeName = u"bootfs"_s;
    card.volumeURL = QUrl::fromLocalFile(folder.path);
    card.userName = u"pi"_s;
    card.hostName = u"kitchen-hub"_s;
    card.installID = kCardID;
    card.volumeUUID = u"4A1B-2C3D"_s;
    card.narration = {u"Authorised this computer's SSH key for pi"_s, u"Set the host name to kitchen-hub"_s,
                      u"Added the first-boot installer"_s};
    card.preparedAt = QDateTime::currentDateTimeUtc();
    card.savePending();

    m_window = show();
    QVERIFY(m_window);
    auto *view = m_window->findChild<QQuickItem *>(u"wizard"_s);
    auto *wizard = view->property("wizard").value<WizardModel *>();
    QVERIFY(wizard);
    wizard->callbacks()->resumeFirstBoot(card);
    QTRY_COMPARE(wizard->stageKind(), int(WizardStageKind::SdFirstBoot));
    auto *slot = view->property("currentPage").value<QQuickItem *>();
    QTRY_COMPARE(slot->opacity(), 1.0);
    m_page = slot->property("page").value<QQuickItem *>();
    auto *model = m_page->property("model").value<SDFirstBootModel *>();
    QVERIFY(model);

    // Card in: the eject row for this card.
    QTRY_VERIFY(child("ejectButton")->isVisible());
    QCOMPARE(child("ejectButton")->property("text").toString(), u"Eject “bootfs”"_s);
    QCOMPARE(child("stagePanel")->property("title").toString(), u"Take the card out of this computer"_s);
    QVERIFY(child("changesDisclosure")->isVisible());
    QVERIFY(!child("stepsDisclosure")->isVisible());
    save(u"cardin"_s);
    CORVEL_VERIFY_FOCUS_RINGS(m_window.get(), m_page);

    // An eject the system refuses: the note under the row, the panel stays.
    m_udisks.failNext(u"Unmount"_s, u"Target is busy"_s, 2);
    QSignalSpy ejected(model, &SDFirstBootModel::ejectFinished);
    QTest::mouseClick(m_window.get(), Qt::LeftButton, {},
                      child("ejectButton")->mapToScene(QPointF(10, 10)).toPoint());
    QTRY_COMPARE_WITH_TIMEOUT(ejected.count(), 1, 10000);
    QTRY_VERIFY(child("ejectNote")->isVisible());
    open("changesDisclosure");
    save(u"eject-note"_s);

    // The card leaves: looking for the Pi. The Pi is 127.0.0.1 among the monitor's candidates;
    // its first status run holds, so the page stays at looking.
    shell().enqueue(ScriptedReply::held(cardLines({u"unit=activating"_s, u"lines=3"_s},
                                                  {u"=== Vantory install: Wed Dec 16 ==="_s, u"@@STEP:network@@"_s,
                                                   u"@@STEP:installer@@"_s})));
    m_mounts.clear();
    QTRY_COMPARE(model->monitor()->stage(), Stage::LookingForPi);
    model->monitor()->stop();
    SDPreparedCard found = card;
    found.hostName.reset();
    model->monitor()->watch(found, finderListing(u"127.0.0.1"_s));
    QTRY_COMPARE(shell().runs().holding(), 1);
    QCOMPARE(child("stagePanel")->property("title").toString(), u"Put the card in the Pi and connect the power"_s);
    save(u"looking"_s);

    // Four minutes on, the advice.
    m_clock.now = m_clock.now.addSecs(300);
    model->checkNow();
    QTRY_VERIFY(child("adviceDisclosure")->isVisible());
    open("adviceDisclosure");
    save(u"late"_s);

    // The Pi answers: installing, reading its log.
    shell().enqueue(ScriptedReply::held(cardLines({u"unit=activating"_s},
                                                  {u"Fetching the system packages"_s, u"Unpacking vantory-hub"_s})));
    shell().runs().release();
    QTRY_COMPARE(model->monitor()->stage(), Stage::Installing);
    QTRY_COMPARE(shell().runs().holding(), 1);
    QVERIFY(child("terminalDisclosure")->isVisible());
    QVERIFY(!child("adviceDisclosure")->isVisible());
    open("stepsDisclosure");
    save(u"installing"_s);
    open("terminalDisclosure");
    save(u"installing-terminal"_s);
    CORVEL_VERIFY_FOCUS_RINGS(m_window.get(), m_page);

    // The install stops with the installer's own error.
    shell().enqueue(ScriptedReply::ok(cardLines({u"unit=failed"_s}, {u"@@ERROR:The download of the hub was cut off@@"_s})));
    shell().enqueue(ScriptedReply::held(cardLines({u"unit=failed"_s})));
    shell().runs().release();
    QTRY_VERIFY2_WITH_TIMEOUT(model->monitor()->stage() == Stage::Failed,
                              qPrintable(u"stage %1, holding %2, pending %3, error %4"_s
                                             .arg(int(model->monitor()->stage()))
                                             .arg(shell().runs().holding())
                                             .arg(shell().runs().pending())
                                             .arg(model->monitor()->progress()->errorText().value_or(u"-"_s))),
                              15000);
    QTRY_COMPARE(shell().runs().holding(), 1);
    QCOMPARE(child("failedText")->property("text").toString(), u"The download of the hub was cut off"_s);
    // The monitor reads the Pi again meanwhile: the buttons stay live all through the read.
    QVERIFY(model->isChecking());
    QVERIFY(child("retryButton")->isEnabled());
    QVERIFY(child("restartButton")->isEnabled());
    save(u"failed"_s);
    CORVEL_VERIFY_FOCUS_RINGS(m_window.get(), m_page);

    // Stop setting it up: a destructive question, "Keep it" first; Return and Escape keep the
    // card (and Return does not try the install again either).
    QQuickItem *stop = child("stopButton");
    QVERIFY(stop);
    auto *dialog = m_page->findChild<QObject *>(u"discardDialog"_s);
    QVERIFY(dialog);
    const qsizetype callsBefore = shell().calls().size();
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        stop->forceActiveFocus(Qt::TabFocusReason);
        QVERIFY2(focusring::problem(m_window.get()).isEmpty(), qPrintable(focusring::problem(m_window.get())));
        QTest::keyClick(m_window.get(), Qt::Key_Space);
        QTRY_VERIFY(model->showsDiscard());
        QTRY_VERIFY(dialog->property("opened").toBool());
        QVERIFY(dialog->property("destructive").toBool());
        QTRY_COMPARE(m_window->activeFocusItem()->objectName(), u"confirmationCancel"_s);
        if (key == Qt::Key_Return)
            save(u"stop-dialog"_s);
        QTest::keyClick(m_window.get(), key);
        QTRY_VERIFY(!model->showsDiscard());
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QVERIFY(SDPreparedCard::loadPending());
        QCOMPARE(wizard->stageKind(), int(WizardStageKind::SdFirstBoot));
        QCOMPARE(shell().calls().size(), callsBefore);
    }

    // The install runs again and the hub comes up: the hand-over.
    m_hub.setHubInfo(hubObject(m_hub.hubId(), false));
    shell().enqueue(ScriptedReply::ok(cardLines({u"installed=1"_s, u"unit=inactive"_s, u"hub=1"_s, u"hubid="_s + m_hub.hubId()},
                                                {u"@@DONE@@"_s})));
    shell().enqueue(ScriptedReply::ok(cardLines({u"installed=1"_s, u"unit=inactive"_s, u"hub=1"_s, u"hubid="_s + m_hub.hubId()})));
    shell().runs().release();
    QTRY_COMPARE_WITH_TIMEOUT(model->monitor()->stage(), Stage::HubUp, 15000);
    QTRY_COMPARE(model->monitor()->pairingCode(), std::optional(u"482913"_s));
    QVERIFY(child("claimButton")->isVisible());
    QVERIFY(!child("stopButton")->isVisible());
    QCOMPARE(child("backButton")->property("text").toString(), u"Not now"_s);
    save(u"hubup"_s);
    CORVEL_VERIFY_FOCUS_RINGS(m_window.get(), m_page);

    // "Claim your hub": the claim stage with the card journey; the pending card stays.
    press("claimButton");
    QTRY_COMPARE(wizard->stageKind(), int(WizardStageKind::Claim));
    QCOMPARE(wizard->stage().host, u"127.0.0.1"_s);
    QCOMPARE(wizard->stage().prefilledCode, std::optional(u"482913"_s));
    QVERIFY(SDPreparedCard::loadPending());
}

// A Pi that refuses this computer's key: the installing panel with the sign-in problem and the
// command to watch the log by hand on the card's host name.
void TestSDFirstBootView::signInProblem()
{
    const SDPreparedCard card = cardRecord();
    m_mounts.clear(); // the card has left
    m_window.reset();
    settleEndedLoop(m_clock, shell().runs());
    m_shellHolder = std::make_unique<ScriptedRemoteShell>();

    m_window = show();
    QVERIFY(m_window);
    auto *view = m_window->findChild<QQuickItem *>(u"wizard"_s);
    auto *wizard = view->property("wizard").value<WizardModel *>();
    wizard->callbacks()->resumeFirstBoot(card);
    QTRY_COMPARE(wizard->stageKind(), int(WizardStageKind::SdFirstBoot));
    auto *slot = view->property("currentPage").value<QQuickItem *>();
    QTRY_COMPARE(slot->opacity(), 1.0);
    m_page = slot->property("page").value<QQuickItem *>();
    auto *model = m_page->property("model").value<SDFirstBootModel *>();
    QVERIFY(model);
    QTRY_COMPARE(model->monitor()->stage(), Stage::LookingForPi);

    model->monitor()->stop();
    const QString denied = u"pi@10.0.0.5: Permission denied (publickey).\n"_s;
    shell().enqueue(ScriptedReply::exit(255, {denied})); // pi
    shell().enqueue(ScriptedReply::exit(255, {denied})); // ubuntu
    shell().enqueue(ScriptedReply::held());
    SDPreparedCard found = card;
    found.hostName.reset();
    model->monitor()->watch(found, finderListing(u"10.0.0.5"_s, PiCandidate::Evidence::raspberryPiHardware
                                                                    | PiCandidate::Evidence::sshOpen));
    QTRY_VERIFY(model->monitor()->signInProblem().has_value());
    QCOMPARE(model->currentStep(), 3);
    QCOMPARE(child("stagePanel")->property("title").toString(), u"Installing the hub"_s);
    QVERIFY(child("problemsBlock")->isVisible());
    QVERIFY(child("signInProblem")->isVisible());
    QVERIFY(!child("forgetKeysButton")->isVisible());
    QCOMPARE(model->watchLogCommand().first(),
             u"ssh -i '/home/robin/.local/share/vantory-corvel/id_ed25519_vantory' <your account>@kitchen-hub.local \\"_s);
    open("watchLogDisclosure");
    save(u"signin-problem"_s);
    shell().runs().release();
}

// A step that has run for more than 25 minutes (on the page's clock): the overdue note with the
// restart button. Then a hub that comes up while its pairing code cannot be read: the help with
// the command to read it by hand.
void TestSDFirstBootView::overdueAndPairingHelp()
{
    const SDPreparedCard card = cardRecord();
    m_mounts.clear(); // the card has left
    SDPreparedCard found = card;
    found.hostName.reset();

    // The Pi is found while the hub's download runs; its steps start on the page's clock.
    SDFirstBootModel *model = resume(card);
    QVERIFY(model);
    model->monitor()->stop();
    // The summary bar reads the system's clock: the page's starts 25 minutes back, so both agree.
    m_clock.now = QDateTime::currentDateTimeUtc().addSecs(-1530);
    model->monitor()->progress()->setClock([this] { return m_clock.now; });
    const QStringList downloading{u"=== Vantory install: Wed Dec 16 ==="_s, u"@@STEP:network@@"_s, u"@@STEP:installer@@"_s,
                                  u"@@STEP:system@@"_s, u"@@STEP:runtime@@"_s, u"@@STEP:download@@"_s,
                                  u"Fetching the hub"_s};
    shell().enqueue(ScriptedReply::ok(cardLines({u"unit=activating"_s}, downloading)));
    shell().enqueue(ScriptedReply::held(cardLines({u"unit=activating"_s})));
    model->monitor()->watch(found, finderListing(u"127.0.0.1"_s));
    QTRY_COMPARE(model->monitor()->stage(), Stage::Installing);
    QTRY_COMPARE(shell().runs().holding(), 1);
    QVERIFY(!child("overdueNote")->isVisible());

    // 1501 seconds on, the next poll: the download is overdue.
    std::optional<QDateTime> startedAt;
    for (const InstallStep &step : model->monitor()->progress()->steps()) {
        if (step.state == InstallStep::Running)
            startedAt = step.startedAt;
    }
    QVERIFY(startedAt);
    QVERIFY(!model->stepIsOverdue());
    m_clock.now = startedAt->addSecs(1500);
    QVERIFY(!model->stepIsOverdue());
    m_clock.now = startedAt->addSecs(1501);
    shell().enqueue(ScriptedReply::held(cardLines({u"unit=activating"_s})));
    shell().runs().release();
    QTRY_VERIFY(model->stepIsOverdue());
    QTRY_VERIFY(child("overdueNote")->isVisible());
    QVERIFY(child("problemsBlock")->isVisible());
    save(u"overdue"_s);
    shell().runs().release();

    // A Pi that refuses this computer's key, and its hub comes up as announced on the network:
    // nothing could read its pairing code, so the page says how to read it by hand.
    model = resume(card);
    QVERIFY(model);
    model->monitor()->stop();
    const QString denied = u"pi@127.0.0.1: Permission denied (publickey).\n"_s;
    shell().enqueue(ScriptedReply::exit(255, {denied})); // pi
    shell().enqueue(ScriptedReply::exit(255, {denied})); // ubuntu
    m_pairingRead = {std::nullopt, u"Corvel can't sign in to the Pi, so it can't read the hub's pairing code for you."_s};
    m_hub.setHubInfo(hubObject(u"hub-card"_s, false));
    model->monitor()->setHubHints({u"127.0.0.1"_s});
    model->monitor()->watch(found, finderListing(u"127.0.0.1"_s, PiCandidate::Evidence::raspberryPiHardware
                                                                     | PiCandidate::Evidence::sshOpen));
    QTRY_COMPARE_WITH_TIMEOUT(model->monitor()->stage(), Stage::HubUp, 15000);
    QVERIFY(!model->monitor()->isSignedIn());
    QTRY_VERIFY(model->monitor()->pairingCodeProblem().has_value());
    QVERIFY(!model->monitor()->pairingCode());
    QTRY_VERIFY(child("pairingHelp")->isVisible());
    QVERIFY(child("claimButton")->isVisible());
    save(u"pairing-help"_s);
    CORVEL_VERIFY_FOCUS_RINGS(m_window.get(), m_page);
    m_pairingRead = {u"482913"_s, std::nullopt};
    m_hub.loadDefaultFixture();
}

// The hub comes up as announced while its Pi answers with a changed identity key, and the
// pairing-code read meets that key too: the page says so once, in the sign-in banner with its
// reset, and the reset stays where it is while the read ends. Pressing it reads the code again.
void TestSDFirstBootView::changedKeyWithTheHubUp()
{
    const SDPreparedCard card = cardRecord();
    m_mounts.clear(); // the card has left
    SDPreparedCard found = card;
    found.hostName.reset();
    SDFirstBootModel *model = resume(card);
    QVERIFY(model);
    model->monitor()->stop();
    shell().enqueue(ScriptedReply::exit(255, {u"@    WARNING: REMOTE HOST IDENTIFICATION HAS CHANGED!     @"_s,
                                              u"Host key verification failed."_s}));
    const QString changed = SSHInstaller::changedHostKeyMessage({u"10.0.0.9"_s}, false);
    m_pairingRead = {std::nullopt, changed, std::nullopt, SSHInstaller::ChangedHostKeys{{u"10.0.0.9"_s}}};
    m_holdPairingRead = true;
    m_pairingReads = 0;
    m_hub.setHubInfo(hubObject(u"hub-card"_s, false));
    model->monitor()->setHubHints({u"127.0.0.1"_s});
    model->monitor()->watch(found, finderListing(u"10.0.0.9"_s, PiCandidate::Evidence::raspberryPiHardware
                                                                    | PiCandidate::Evidence::sshOpen));
    QTRY_COMPARE_WITH_TIMEOUT(model->monitor()->stage(), Stage::HubUp, 15000);
    QTRY_COMPARE(m_pairingReads, 1);
    QTRY_VERIFY(child("forgetKeysButton")->isVisible());
    QTest::qWait(400); // the panels' state animations
    QQuickItem *forget = child("forgetKeysButton");
    const QPointF before = forget->mapToScene(QPointF(0, 0));

    // The read ends, meeting the changed key.
    m_holdPairingRead = false;
    QTRY_VERIFY(!model->monitor()->isChecking());
    QTest::qWait(400);
    QCOMPARE(forget->mapToScene(QPointF(0, 0)), before);
    QVERIFY(forget->isVisible());
    QCOMPARE(model->signInProblem(), changed);
    QVERIFY(child("pairingHelp")->isVisible());
    QVERIFY(!model->pairingHelpText().contains(u"identity key"_s));
    save(u"hubup-changed-key"_s);

    // "Forget the old key and try again" reads the code at once.
    m_pairingRead = {u"482913"_s, std::nullopt};
    press("forgetKeysButton");
    QTRY_COMPARE(model->monitor()->pairingCode(), std::optional(u"482913"_s));
    QCOMPARE(m_pairingReads, 2);
    QTRY_VERIFY(!child("signInProblem")->isVisible());
    m_hub.loadDefaultFixture();
}

SDFirstBootModel *TestSDFirstBootView::resume(const SDPreparedCard &card)
{
    m_window.reset();
    m_shellHolder = std::make_unique<ScriptedRemoteShell>();
    m_window = show();
    if (!m_window)
        return nullptr;
    auto *view = m_window->findChild<QQuickItem *>(u"wizard"_s);
    auto *wizard = view->property("wizard").value<WizardModel *>();
    wizard->callbacks()->resumeFirstBoot(card);
    if (!QTest::qWaitFor([&] { return wizard->stageKind() == int(WizardStageKind::SdFirstBoot); }))
        return nullptr;
    auto *slot = view->property("currentPage").value<QQuickItem *>();
    if (!QTest::qWaitFor([&] { return slot->opacity() == 1.0; }))
        return nullptr;
    m_page = slot->property("page").value<QQuickItem *>();
    auto *model = m_page->property("model").value<SDFirstBootModel *>();
    if (!model || !QTest::qWaitFor([&] { return model->monitor()->stage() == Stage::LookingForPi; }))
        return nullptr;
    return model;
}

QTEST_MAIN(TestSDFirstBootView)
#include "tst_sdfirstbootview.moc"
