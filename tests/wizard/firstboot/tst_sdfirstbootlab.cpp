// The card road end to end against a fake Pi (real sshd and sudo, tests/support/fakepi.h): the
// SD card page prepares a card copied out of a FAT image on the stand-in UDisks2 service, the
// first-boot page ejects it and looks for the Pi; the test then "boots" the Pi from what the
// wizard wrote on the card (its id and this computer's key line), the stand-in installer runs
// under the Pi's systemd stand-in and appends to the first-boot log, then starts the hub
// simulator (unclaimed) at the Pi's address. The Pi is found by the card's host name, which
// this test's own hosts file resolves (it runs in a mount namespace of its own). The page hands
// the hub over, the claim page claims it with the code read off the Pi, and the wizard ends on
// done with the hub in the store (tokens in a private keyring). Variants: another card's Pi
// with an unclaimed hub of its own, never taken; the Pi of a hub already claimed, never taken
// nor named; an installer that fails, then runs again.

#include "cardkinds.h"
#include "coroutines.h"
#include "fakepi.h"
#include "fakeudisks.h"
#include "firstboottesting.h"
#include "hubsim.h"
#include "inertfirstbootpages.h"
#include "labsession.h"
#include "skipping.h"
#include "../../install/labclient.h"

#include "connection/hubstore.h"
#include "connection/tokenstore.h"
#include "install/corvelkey.h"
#include "install/knownpis.h"
#include "wizard/claimhubmodel.h"
#include "wizard/sdcardmodel.h"
#include "wizard/sdfirstbootmodel.h"
#include "wizard/wizardmodel.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace firstboottesting;
using Stage = FirstBootMonitor::Stage;
using namespace cardtools;

namespace {

const QString kHostName = u"kitchen-pi"_s;
const QString kMdnsHost = u"kitchen-pi.local"_s;
const QString kCode = u"482913"_s;
const QString kOtherCardID = u"0aa0e7a1-9d1f-4c53-9a35-6f1e2d3c0000"_s;

// What the wizard wrote on the card: its id and the key line it authorises.
struct WrittenCard
{
    QString cardID;
    QString keyLine;
};

WrittenCard readCard(const CardFolder &folder)
{
    const QString script = QString::fromUtf8(folder.read(u"vantory-firstboot.sh"_s));
    WrittenCard card;
    card.cardID = QRegularExpression(u"VANTORY_CARD_ID='([0-9A-Fa-f-]+)'"_s).match(script).captured(1);
    card.keyLine = QRegularExpression(u"printf '%s\\\\n' '(ssh-[^']+)' >>"_s).match(script).captured(1);
    return card;
}

QString linkText(const char *path)
{
    char buffer[256];
    const ssize_t length = ::readlink(path, buffer, sizeof buffer);
    return length > 0 ? QString::fromLatin1(buffer, length) : QString();
}

} // namespace

class TestSDFirstBootLab : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void cardRoadToClaimedHub();
    void anotherCardsPiNeverHandedOver();
    void claimedPiNeverTaken();
    void failedInstallTriedAgain();

private:
    // The SD card page prepares a card (a folder copied out of a FAT image) for the lab's sudo
    // account and the host name kitchen-pi; the wizard moves on to the first-boot stage.
    void prepareCard(WizardModel &wizard);
    // The first-boot page of `wizard`'s stage: the real card service over the stand-in UDisks2,
    // the real ssh and pairing-code read, an offline Pi finder, short intervals.
    std::unique_ptr<SDFirstBootModel> openFirstBootPage(WizardModel &wizard);
    // Ejects the card through the page; the system unmounts it.
    void eject(SDFirstBootModel &page);
    // The Pi boots from the card: the account gets the card's key, the card id lands where the
    // status script reads it, the name resolves, and the first-boot unit runs `installer`.
    void boot(FakePi *pi, const WrittenCard &card, const QByteArray &installer);
    void resolve(const QString &name, const QString &address);
    // The shared stand-in hub installer for the card's Pi.
    QByteArray installer() const;
    // The claim page of `wizard`'s claim stage claims the card's hub: the wizard ends on done on
    // the card journey, with that hub alone in a store (tokens in the private keyring).
    void claimToDone(WizardModel &wizard);

    FakePiLab m_lab;
    FakePi *m_pi = nullptr;
    FakePi *m_otherPi = nullptr; // booted from another card
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_hosts;
    QString m_fixture;
    QString m_hubID;
    FakeUDisks m_udisks;
    std::unique_ptr<UDisks2Source> m_source;
    std::optional<CardFolder> m_folder;
    QList<SDFirstBootModel::MountedVolume> m_mounts;
};

void TestSDFirstBootLab::initTestCase()
{
    if (const QString why = FakePiLab::unavailableReason(); !why.isEmpty())
        skipWholeTest(why);
    // The hosts file below is bound over /etc/hosts: never in the machine's own mount namespace.
    QVERIFY2(linkText("/proc/self/ns/mnt") != linkText("/proc/1/ns/mnt"),
             "run this test in a mount namespace of its own (tests/provisioning/private-mounts.sh)");

    QString error;
    QVERIFY2(m_lab.setUp(&error), qPrintable(error));
    m_pi = m_lab.addPi(&error);
    QVERIFY2(m_pi, qPrintable(error));
    QVERIFY2(m_lab.addHostName(m_pi, kMdnsHost, &error), qPrintable(error));
    m_otherPi = m_lab.addPi(&error);
    QVERIFY2(m_otherPi, qPrintable(error));
    useLabForAppSession(m_lab);

    m_dir = std::make_unique<QTemporaryDir>();
    QFile::setPermissions(m_dir->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                             | QFileDevice::ReadOther | QFileDevice::ExeOther);
    // This computer's folders and key; the card, not the test, authorises the key.
    QVERIFY2(prepareLabClient(m_lab, *m_dir, {}, &error), qPrintable(error));

    // The name of the card's Pi resolves only once the Pi has booted.
    m_hosts = m_dir->filePath(u"hosts"_s);
    resolve({}, {});
    const Run bound = run(u"/usr/bin/mount"_s, {u"--bind"_s, m_hosts, u"/etc/hosts"_s});
    QVERIFY2(bound.status == 0, bound.out.constData());

    m_fixture = m_dir->filePath(u"unclaimed.json"_s);
    m_hubID = writeUnclaimedHubFixture(QStringLiteral(HUBSIM_FIXTURE_DIR) + u"/default.json"_s, m_fixture, kCode);
    QVERIFY(!m_hubID.isEmpty());

    QVERIFY2(m_udisks.start(&error), qPrintable(error));
    m_source = std::make_unique<UDisks2Source>(QDBusConnection::sessionBus());
}

void TestSDFirstBootLab::cleanupTestCase()
{
    m_source.reset();
    if (m_pi) {
        m_pi->stopUnits();
        stopLabHubSimulators(m_pi);
    }
    m_lab.tearDown();
}

void TestSDFirstBootLab::init()
{
    QFile::remove(KnownPis::filePath());
    SDPreparedCard::clearPending();
    resolve({}, {});
    for (FakePi *pi : {m_pi, m_otherPi})
        QVERIFY(pi->runAsRoot(u"rm -f /var/log/vantory-firstboot.log /var/lib/vantory/corvel-card-id /var/lib/vantory/installed"_s));
    QFile::remove(m_pi->controlPath(u"installer-fails-once"_s));
    QDir(m_pi->controlPath(u"hubctl"_s)).removeRecursively();
    QDir(m_pi->controlPath(u"units"_s)).removeRecursively();
    QVERIFY(QDir().mkpath(m_pi->controlPath(u"hubctl"_s)));
    QFile code(m_pi->controlPath(u"hubctl/pairing-code"_s));
    QVERIFY(code.open(QIODevice::WriteOnly));
    code.write("Pairing code: " + kCode.toUtf8() + "\n");
}

void TestSDFirstBootLab::cleanup()
{
    m_pi->stopUnits();
    stopLabHubSimulators(m_pi);
    m_udisks.remove(u"block_devices/sdb1"_s);
    m_udisks.remove(u"block_devices/sdb"_s);
    m_udisks.remove(u"drives/reader"_s);
    m_mounts.clear();
    m_folder.reset();
}

void TestSDFirstBootLab::resolve(const QString &name, const QString &address)
{
    QFile hosts(m_hosts);
    // In place: the bind mount holds this file.
    QVERIFY(hosts.open(QIODevice::ReadWrite | QIODevice::Truncate));
    QByteArray text = "127.0.0.1 localhost\n";
    if (!name.isEmpty())
        text += address.toUtf8() + ' ' + name.toUtf8() + '\n';
    hosts.write(text);
}

void TestSDFirstBootLab::prepareCard(WizardModel &wizard)
{
    // An Imager card whose first user is the lab's account with passwordless sudo.
    CardFolder source = makeCard(u"imager"_s);
    source.write(u"firstrun.sh"_s,
                 QString::fromUtf8(source.read(u"firstrun.sh"_s)).replace(u"anna"_s, m_lab.sudoUser().name).toUtf8());
    const QString image = m_dir->filePath(u"card.img"_s);
    QFile::remove(image);
    QCOMPARE(makeImage(source.path, image).status, 0);
    m_folder = CardFolder::fromFixture({});
    const Run copied = run(u"/usr/bin/mcopy"_s, {u"-n"_s, u"-i"_s, image, u"::/*"_s, m_folder->path});
    QVERIFY2(copied.status == 0, copied.out.constData());

    m_udisks.add(u"drives/reader"_s, FakeUDisks::drive(true, true, true));
    m_udisks.add(u"block_devices/sdb"_s, FakeUDisks::disk(u"sdb"_s, 32'000'000'000, u"drives/reader"_s));
    m_udisks.add(u"block_devices/sdb1"_s, FakeUDisks::partition(u"sdb1"_s, u"block_devices/sdb"_s, u"drives/reader"_s,
                                                                m_folder->path, u"bootfs"_s, u"4A1B-2C3D"_s));
    m_mounts = {{m_folder->path, u"/dev/sdb1"_s}};

    wizard.callbacks()->pickSDCard();
    SDCardModel page(m_source.get());
    page.setCallbacks(wizard.callbacks());
    page.setDigestSource([](QPointer<QObject>) -> QCoro::Task<std::optional<QString>> { co_return QString(64, u'b'); });
    page.appear();
    QTRY_COMPARE_WITH_TIMEOUT(page.volumeCount(), 1, 10000);
    QTRY_VERIFY(page.hasKey());
    page.select(u"sdb1"_s);
    page.pressPrimary();
    QVERIFY(page.showsConfirmation());
    QSignalSpy prepared(&page, &SDCardModel::prepared);
    page.confirmPrepare();
    QTRY_COMPARE_WITH_TIMEOUT(prepared.count(), 1, 20000);
    page.disappear();
    QCOMPARE(wizard.stageKind(), int(WizardStageKind::SdFirstBoot));
    QCOMPARE(wizard.stage().card->hostName, std::optional(kHostName));
    QCOMPARE(wizard.stage().card->userName, std::optional(m_lab.sudoUser().name));
}

std::unique_ptr<SDFirstBootModel> TestSDFirstBootLab::openFirstBootPage(WizardModel &wizard)
{
    SDFirstBootModel::Services s = SDFirstBootModel::Services::system();
    s.disks = m_source.get();
    s.makeFinder = [](QObject *parent) { return makeOfflineFinder(parent); };
    s.makeMonitor = [](QObject *parent) {
        FirstBootMonitor::Timing timing;
        timing.lookingInterval = 300ms;
        timing.signedInInterval = 300ms;
        timing.notSignedInInterval = 300ms;
        timing.tick = 100ms;
        timing.sweepSettle = 0ms;
        timing.sweepPoll = 50ms;
        timing.statusTimeout = 20000ms;
        timing.otherMachineSkip = 1000ms;
        timing.hubProbeTimeout = 3.0;
        return new FirstBootMonitor(SSHSession::system(), timing, FirstBootMonitor::Clock::system(),
                                    FirstBootMonitor::appPairingReader(), parent);
    };
    s.mountedVolumes = [this] { return m_mounts; };
    s.removalInterval = 50ms;
    auto page = std::make_unique<SDFirstBootModel>(s);
    page->setCallbacks(wizard.callbacks());
    page->appear();
    return page;
}

void TestSDFirstBootLab::eject(SDFirstBootModel &page)
{
    QTRY_VERIFY_WITH_TIMEOUT(page.canEject(), 10000);
    QCOMPARE(page.monitor()->stage(), Stage::CardIn);
    QSignalSpy finished(&page, &SDFirstBootModel::ejectFinished);
    page.ejectCard();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
    QVERIFY2(!page.ejectNote(), qPrintable(page.ejectNote().value_or(QString())));
    QVERIFY(m_udisks.calls().first().startsWith(u"Unmount "_s));
    m_mounts.clear();
}

void TestSDFirstBootLab::boot(FakePi *pi, const WrittenCard &card, const QByteArray &installer)
{
    QString error;
    QVERIFY2(m_lab.authorizeKey(m_lab.sudoUser(), card.keyLine, &error), qPrintable(error));
    QVERIFY(pi->writeFile(FirstBootMonitor::kCardIDPath, card.cardID.toUtf8() + '\n'));
    const QString installerPath = m_dir->filePath(u"hub-installer.sh"_s);
    QFile file(installerPath);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(installer);
    file.close();
    // The card's first-boot unit: the run's header, its own two steps, the hub's installer.
    const QString unitPath = m_dir->filePath(u"firstboot-unit.sh"_s);
    QFile unit(unitPath);
    QVERIFY(unit.open(QIODevice::WriteOnly | QIODevice::Truncate));
    unit.write(QStringLiteral("#!/bin/bash\n"
                              "{\n"
                              "  echo \"=== Vantory install: $(date -u) ===\"\n"
                              "  echo '@@STEP:network@@'\n"
                              "  sleep 0.3\n"
                              "  echo '@@STEP:installer@@'\n"
                              "  sleep 0.3\n"
                              "  bash %1 && mkdir -p /var/lib/vantory && touch %2\n"
                              "} >> %3 2>&1\n")
                   .arg(installerPath, FirstBootMonitor::kInstalledPath, FirstBootMonitor::kLogPath)
                   .toUtf8());
    unit.close();
    resolve(kMdnsHost, pi->address());
    QString output;
    QVERIFY2(pi->runAsRoot(u"systemd-run --unit=vantory-install --description='Vantory first boot' bash "_s + unitPath, &output),
             qPrintable(output));
}

void TestSDFirstBootLab::cardRoadToClaimedHub()
{
    WizardModel wizard;
    prepareCard(wizard);
    const SDPreparedCard prepared = *wizard.stage().card;
    std::unique_ptr<SDFirstBootModel> page = openFirstBootPage(wizard);
    QList<Stage> stages{page->monitor()->stage()};
    QCOMPARE(stages, QList<Stage>{Stage::CardIn});
    connect(page->monitor(), &FirstBootMonitor::stageChanged, this, [&] { stages.append(page->monitor()->stage()); });

    // Card in, ejected; the card has left and nothing answers to its name yet.
    eject(*page);
    QTRY_COMPARE_WITH_TIMEOUT(page->monitor()->stage(), Stage::LookingForPi, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!page->monitor()->isChecking(), 20000);
    QCOMPARE(page->monitor()->stage(), Stage::LookingForPi);
    QVERIFY(!page->monitor()->signInProblem());

    // What the wizard wrote on the card, read back from its folder.
    const WrittenCard written = readCard(*m_folder);
    QCOMPARE(written.cardID, prepared.installID.value_or(QString()));
    const std::optional<QString> key = awaitTask(CorvelKey::ensure());
    QVERIFY(key);
    QCOMPARE(written.keyLine, key->trimmed());

    // The Pi boots from it and runs the install.
    boot(m_pi, written, installer());
    QTRY_VERIFY_WITH_TIMEOUT(stages.contains(Stage::Installing), 30000);
    QCOMPARE(page->monitor()->piHost(), std::optional(kMdnsHost));
    QCOMPARE(page->monitor()->piUser(), std::optional(m_lab.sudoUser().name));
    QTRY_COMPARE_WITH_TIMEOUT(page->monitor()->stage(), Stage::HubUp, 60000);
    QCOMPARE(stages, (QList<Stage>{Stage::CardIn, Stage::LookingForPi, Stage::Installing, Stage::HubUp}));
    QVERIFY(page->logLines().contains(u"working on health"_s));
    QCOMPARE(page->monitor()->hubInfo()->hubId, m_hubID);
    QCOMPARE(page->monitor()->hubHost(), std::optional(kMdnsHost));
    QTRY_COMPARE_WITH_TIMEOUT(page->monitor()->pairingCode(), std::optional(kCode), 30000);

    // "Claim your hub": the claim stage on the card journey; the pending card stays.
    page->claimHub();
    QCOMPARE(wizard.stageKind(), int(WizardStageKind::Claim));
    QCOMPARE(wizard.stage().host, kMdnsHost);
    QCOMPARE(wizard.stage().port, 8420);
    QCOMPARE(wizard.stage().prefilledCode, std::optional(kCode));
    QCOMPARE(wizard.stage().journey, std::optional(SetupJourney::Card));
    QVERIFY(SDPreparedCard::loadPending());
    page->disappear();
    page.reset();

    // The claim page claims with the code; the wizard ends on done with the hub in the store.
    claimToDone(wizard);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(!SDPreparedCard::loadPending());
    QVERIFY(!QFile::exists(SDPreparedCard::pendingPath()));
}

void TestSDFirstBootLab::anotherCardsPiNeverHandedOver()
{
    // Another Pi on the network booted from another card and finished its install; its hub
    // (unclaimed) comes up after this card has left, and is announced. The page signs in to that
    // Pi, sees the other card's id, and never hands its hub over; this card's Pi then boots and
    // its hub is the one handed over.
    WizardModel wizard;
    prepareCard(wizard);
    const SDPreparedCard prepared = *wizard.stage().card;
    std::unique_ptr<SDFirstBootModel> page = openFirstBootPage(wizard);
    eject(*page);
    QTRY_COMPARE_WITH_TIMEOUT(page->monitor()->stage(), Stage::LookingForPi, 10000);
    const WrittenCard written = readCard(*m_folder);

    QString error;
    QVERIFY2(m_lab.authorizeKey(m_lab.sudoUser(), written.keyLine, &error), qPrintable(error));
    QVERIFY(m_otherPi->writeFile(FirstBootMonitor::kCardIDPath, kOtherCardID.toUtf8() + '\n'));
    QVERIFY(m_otherPi->writeFile(FirstBootMonitor::kLogPath, "=== Vantory install: earlier ===\n@@DONE@@\n"));
    HubSim otherHub;
    otherHub.loadDefaultFixture();
    otherHub.setHubInfo(hubObject(u"hub-other"_s, false));
    QVERIFY(otherHub.start(QHostAddress(m_otherPi->address()), 8420));
    // The finder lists the other Pi; the network announces its hub.
    page->monitor()->stop();
    page->monitor()->setHubHints({m_otherPi->address()});
    page->monitor()->watch(prepared, finderListing(m_otherPi->address(), PiCandidate::Evidence::raspberryPiHardware
                                                                              | PiCandidate::Evidence::sshOpen));
    // Signed in to the other Pi, then a few more checks: still looking.
    QTRY_VERIFY_WITH_TIMEOUT(m_otherPi->log().contains(u"Accepted publickey"_s), 30000);
    QSignalSpy checking(page->monitor(), &FirstBootMonitor::isCheckingChanged);
    QTRY_VERIFY_WITH_TIMEOUT(checking.count() >= 4, 30000);
    QCOMPARE(page->monitor()->stage(), Stage::LookingForPi);
    QVERIFY(!page->monitor()->hubInfo());
    QVERIFY(!page->monitor()->piHost());

    // This card's Pi boots; its hub is handed over and claimed, the other one never.
    boot(m_pi, written, installer());
    QTRY_COMPARE_WITH_TIMEOUT(page->monitor()->stage(), Stage::HubUp, 60000);
    QCOMPARE(page->monitor()->hubInfo()->hubId, m_hubID);
    QCOMPARE(page->monitor()->hubHost(), std::optional(kMdnsHost));
    QTRY_COMPARE_WITH_TIMEOUT(page->monitor()->pairingCode(), std::optional(kCode), 30000);
    page->claimHub();
    QCOMPARE(wizard.stage().host, kMdnsHost);
    page->disappear();
    page.reset();
    claimToDone(wizard);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(otherHub.requestsTo("POST", u"api/v1/pair"_s).isEmpty());
    QVERIFY(otherHub.hubInfo().value(u"claimed"_s) == false);
}

void TestSDFirstBootLab::claimedPiNeverTaken()
{
    // The other Pi runs a hub this computer claimed earlier: it is in My Hubs at the Pi's
    // address. This card's Pi has not booted yet and its name does not resolve; no account
    // anywhere has authorised this computer's key yet, so the claimed Pi refuses every sign-in.
    QTemporaryDir storeDir;
    HubStore store(storeDir.path(), TokenStore());
    KnownHub kitchen;
    kitchen.hubID = u"hub-kitchen"_s;
    kitchen.name = u"Kitchen"_s;
    kitchen.host = m_otherPi->address();
    kitchen.createdAt = QDateTime::currentDateTimeUtc();
    QVERIFY(awaitTask(store.add(kitchen, u"kitchen-token"_s)).added);
    HubSim kitchenHub;
    kitchenHub.loadDefaultFixture();
    kitchenHub.setHubInfo(hubObject(kitchen.hubID, true));
    QVERIFY(kitchenHub.start(QHostAddress(m_otherPi->address()), 8420));
    QFile keys(m_lab.sudoUser().home + u"/.ssh/authorized_keys"_s);
    if (keys.exists())
        QVERIFY(keys.open(QIODevice::WriteOnly | QIODevice::Truncate));
    keys.close();

    WizardModel wizard;
    prepareCard(wizard);
    const SDPreparedCard prepared = *wizard.stage().card;
    std::unique_ptr<SDFirstBootModel> page = openFirstBootPage(wizard);
    page->setHubStore(&store);
    eject(*page);
    QTRY_COMPARE_WITH_TIMEOUT(page->monitor()->stage(), Stage::LookingForPi, 10000);
    QStringList named;
    connect(page->monitor(), &FirstBootMonitor::signInProblemChanged, this, [&] {
        if (page->monitor()->signInProblem())
            named.append(*page->monitor()->signInProblem());
    });

    // The finder lists the claimed Pi, with a Raspberry Pi's hardware address.
    page->monitor()->stop();
    page->monitor()->watch(prepared, finderListing(m_otherPi->address(), PiCandidate::Evidence::raspberryPiHardware
                                                                              | PiCandidate::Evidence::sshOpen));
    QSignalSpy checking(page->monitor(), &FirstBootMonitor::isCheckingChanged);
    QTRY_VERIFY_WITH_TIMEOUT(checking.count() >= 6, 30000);
    // Still looking, and the page says so in its own words; the claimed Pi is never named.
    QCOMPARE(named, QStringList());
    QCOMPARE(page->monitor()->stage(), Stage::LookingForPi);
    QCOMPARE(page->panel(), int(SDFirstBootPanel::Looking));
    QCOMPARE(page->head().title, u"Put the card in the Pi and connect the power"_s);
    QVERIFY(!page->monitor()->piHost());

    // This card's Pi boots: it is taken, and its hub handed over.
    const WrittenCard written = readCard(*m_folder);
    boot(m_pi, written, installer());
    QTRY_COMPARE_WITH_TIMEOUT(page->monitor()->stage(), Stage::HubUp, 60000);
    QCOMPARE(page->monitor()->piHost(), std::optional(kMdnsHost));
    QCOMPARE(page->monitor()->hubInfo()->hubId, m_hubID);
    for (const QString &problem : std::as_const(named))
        QVERIFY2(!problem.contains(m_otherPi->address()), qPrintable(problem));
    page->disappear();
}

void TestSDFirstBootLab::failedInstallTriedAgain()
{
    // The hub's installer stops after its first step; "Try the install again" runs the card's
    // unit again on the Pi, and this time the hub comes up.
    WizardModel wizard;
    prepareCard(wizard);
    std::unique_ptr<SDFirstBootModel> page = openFirstBootPage(wizard);
    eject(*page);
    QTRY_COMPARE_WITH_TIMEOUT(page->monitor()->stage(), Stage::LookingForPi, 10000);
    const WrittenCard written = readCard(*m_folder);
    QFile failsOnce(m_pi->controlPath(u"installer-fails-once"_s));
    QVERIFY(failsOnce.open(QIODevice::WriteOnly));
    failsOnce.close();
    boot(m_pi, written, installer());
    QTRY_COMPARE_WITH_TIMEOUT(page->monitor()->stage(), Stage::Failed, 60000);
    QCOMPARE(page->failedText(), u"The test installer stopped on purpose."_s);
    QCOMPARE(m_pi->waitForUnitEnd(u"vantory-install"_s, 10000), 3);
    QVERIFY(page->monitor()->isSignedIn());

    page->retryInstall();
    QTRY_COMPARE_WITH_TIMEOUT(page->monitor()->stage(), Stage::HubUp, 60000);
    QVERIFY(!page->monitor()->actionProblem());
    QCOMPARE(page->failedText(), QString());
    QCOMPARE(page->monitor()->hubInfo()->hubId, m_hubID);
    QTRY_COMPARE_WITH_TIMEOUT(page->monitor()->pairingCode(), std::optional(kCode), 30000);
    // Two runs of the unit, each with its header, in the Pi's log.
    QCOMPARE(m_pi->readFile(FirstBootMonitor::kLogPath).count("=== Vantory install:"), 2);
    page->claimHub();
    QCOMPARE(wizard.stageKind(), int(WizardStageKind::Claim));
}

void TestSDFirstBootLab::claimToDone(WizardModel &wizard)
{
    QTemporaryDir storeDir;
    HubStore store(storeDir.path(), TokenStore());
    ClaimHubModel claim;
    claim.setCallbacks(wizard.callbacks());
    claim.setHubStore(&store);
    claim.setDeviceName(u"Test computer"_s);
    awaitTask(claim.appearAndLookUp());
    QVERIFY(claim.canClaim());
    awaitTask(claim.claimTask());
    QCOMPARE(claim.failureMessage(), QString());
    QCOMPARE(wizard.stageKind(), int(WizardStageKind::Done));
    QCOMPARE(wizard.stage().journey, std::optional(SetupJourney::Card));
    QCOMPARE(store.hubs().size(), 1);
    QCOMPARE(store.hubs().first().hubID, m_hubID);
    QCOMPARE(store.hubs().first().host, kMdnsHost);
    QCOMPARE(store.hubs().first().port, 8420);
}

QByteArray TestSDFirstBootLab::installer() const
{
    return labInstallerScript(m_pi, QStringLiteral(HUBSIM_EXECUTABLE), m_fixture, u"Raspberry Pi 4 Model B Rev 1.4"_s);
}

QTEST_GUILESS_MAIN(TestSDFirstBootLab)
#include "tst_sdfirstbootlab.moc"
