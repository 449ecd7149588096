// The first-boot page's model with its real card service over a stand-in UDisks2 service on a
// private bus, its real monitor over a scripted ssh and a clock that moves on by itself, a Pi
// finder over fake browsers, and an injected list of mounted filesystems: ejecting only this
// card, noticing the card leave, the local-network standing, the hand-over to the claim stage
// (hub from a real simulator on 127.0.0.1), stopping, and everything ending with the page.
#include "cardfolder.h"
#include "coroutines.h"
#include "fakeudisks.h"
#include "firstboottesting.h"
#include "hubsim.h"
#include "inertfirstbootpages.h"

#include "install/knownpis.h"
#include "install/remoteshellfake.h"
#include "platform/avahifake.h"
#include "wizard/sdfirstbootmodel.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace firstboottesting;
using Stage = FirstBootMonitor::Stage;
using Standing = LocalNetworkAccess::Standing;

namespace {

const QString kCardID = u"1b4e28ba-2fa1-41d2-883f-0016d3cca427"_s;
const QString kOtherCardID = u"9c1f0000-2fa1-41d2-883f-0016d3cca400"_s;
const QString kReader = u"drives/reader"_s;
const QString kDisk = u"block_devices/sdb"_s;
const QString kPart = u"block_devices/sdb1"_s;
const QString kUUID = u"4A1B-2C3D"_s;

// A card folder that carries the first-boot script with `cardID`.
CardFolder preparedFolder(const QString &cardID)
{
    CardFolder folder = CardFolder::fromFixture(u"bookworm-lite"_s);
    folder.write(u"vantory-firstboot.sh"_s, "#!/bin/sh\nVANTORY_CARD_ID='" + cardID.toUtf8() + "'\n");
    return folder;
}

ScriptedReply cardReply(const QStringList &more)
{
    return ScriptedReply::ok(QStringList{u"ours=1"_s, u"card="_s + kCardID} + more
                             + QStringList{u"===VANTORY-CORVEL-LOG==="_s});
}

} // namespace

class TestSDFirstBootPage : public QObject
{
    Q_OBJECT

    // One page with its seams.
    struct Fixture
    {
        FakeUDisks udisks;
        std::unique_ptr<UDisks2Source> source;
        ScriptedRemoteShell shell;
        FakeClock clock;
        FirstBootMonitor::Timing timing;
        QList<SDFirstBootModel::MountedVolume> mounts;
        int browsersMade = 0;
        int removalSleeps = 0;
        CardFolder folder = preparedFolder(kCardID);
        SDPreparedCard card;
        std::unique_ptr<SDFirstBootModel> page;

        explicit Fixture(int hubPort = 1)
        {
            QString error;
            if (!udisks.start(&error))
                qFatal("stand-in UDisks2: %s", qPrintable(error));
            // The name may still be on its way from the previous fixture's stand-in.
            if (!waitUntil([] {
                    UDisks2Source probe(QDBusConnection::sessionBus());
                    awaitTask(probe.start());
                    return probe.available();
                }, 10000))
                qFatal("the stand-in UDisks2 does not answer");
            source = std::make_unique<UDisks2Source>(QDBusConnection::sessionBus());
            timing.hubPort = hubPort;
            timing.hubProbeTimeout = 2.0;

            card.wholeDiskBSDName = u"sdb"_s;
            card.volumeBSDName = u"sdb1"_s;
            card.volumeName = u"bootfs"_s;
            card.volumeURL = QUrl::fromLocalFile(folder.path);
            card.userName = u"pi"_s;
            card.hostName = u"kitchen-hub"_s;
            card.installID = kCardID;
            card.volumeUUID = kUUID;
            card.narration = {u"Added the first-boot installer"_s};
            card.preparedAt = QDateTime::currentDateTimeUtc();
            mounts = {{folder.path, u"/dev/sdb1"_s}, {u"/"_s, u"/dev/vda1"_s}};

            SDFirstBootModel::Services s;
            s.disks = source.get();
            s.makeFinder = [this](QObject *parent) { return makeOfflineFinder(parent, [this] { ++browsersMade; }); };
            s.makeMonitor = [this](QObject *parent) {
                return new FirstBootMonitor(
                    shell, timing, clock.clock(),
                    [](QString, std::optional<QString>, std::optional<QString>,
                       QPointer<QObject>) -> QCoro::Task<FirstBootMonitor::PairingRead> {
                        co_return FirstBootMonitor::PairingRead{u"482913"_s, std::nullopt};
                    },
                    parent);
            };
            s.mountedVolumes = [this] { return mounts; };
            s.now = [this] { return clock.now; };
            s.sleep = [this](std::chrono::milliseconds) -> QCoro::Task<> {
                ++removalSleeps;
                co_await QCoro::sleepFor(1ms);
            };
            s.keyPath = [] { return std::optional<QString>(u"/home/me/.local/share/vantory-corvel/id_ed25519_vantory"_s); };
            page = std::make_unique<SDFirstBootModel>(s);
            page->setCard(card);
        }
        ~Fixture()
        {
            page.reset();
            settleEndedLoop(clock, shell.runs());
            source.reset();
        }

        void insertCard(const QString &part = kPart, const QString &mountPoint = {}, const QString &uuid = kUUID)
        {
            udisks.add(kReader, FakeUDisks::drive(true, true, true));
            udisks.add(kDisk, FakeUDisks::disk(u"sdb"_s, 32'000'000'000, kReader));
            udisks.add(part, FakeUDisks::partition(part.section(u'/', -1), kDisk, kReader,
                                                   mountPoint.isEmpty() ? folder.path : mountPoint, u"bootfs"_s, uuid));
        }
        void removeCard()
        {
            udisks.remove(kPart);
            udisks.remove(kDisk);
        }
        // Shows the page and waits for the disk service's first answer.
        void appear()
        {
            page->appear();
            if (!waitUntil([this] { return source->available(); }, 10000))
                qFatal("the card service did not start");
        }
        // Parks the monitor's first ssh run, so its state can be read.
        void park() { shell.enqueue(ScriptedReply::held()); }
    };

private slots:
    void initTestCase();
    void cleanup();
    void ejectsOnlyThisCard();
    void ejectOutcomes_data();
    void ejectOutcomes();
    void anotherCardOnTheSameDevice();
    void diskLeftAndCameBack();
    void removalSeenThroughMounts_data();
    void removalSeenThroughMounts();
    void recordWithoutFolder();
    void unmountedVolumeHint();
    void standingRefusedThenClear();
    void notClearAtFirst();
    void handOverKeepsPendingCard();
    void stopConfirmation();
    void backKeepsPendingCard();
    void restartWithoutSignIn();
    void failedButtonsLiveThroughACheck();
    void everythingStopsWithThePage();
    void captionTicksThroughACheck();

private:
    QTemporaryDir m_data;
    HubSim m_hub;
};

void TestSDFirstBootPage::initTestCase()
{
    QVERIFY(m_data.isValid());
    qputenv("XDG_DATA_HOME", m_data.filePath(u"data"_s).toUtf8());
    m_hub.loadDefaultFixture();
    QVERIFY(m_hub.start(QHostAddress::LocalHost, 0));
}

void TestSDFirstBootPage::cleanup()
{
    QFile::remove(KnownPis::filePath());
    SDPreparedCard::clearPending();
    m_hub.loadDefaultFixture();
}

void TestSDFirstBootPage::ejectsOnlyThisCard()
{
    Fixture f;
    f.park();
    f.appear();
    QCOMPARE(f.page->monitor()->stage(), Stage::CardIn);
    QCOMPARE(f.page->currentStep(), 2);
    QCOMPARE(f.page->panel(), int(SDFirstBootPanel::CardIn));
    // Nothing seen yet: no button, and the hint sends the user to the file manager.
    QVERIFY(!f.page->canEject());
    QVERIFY(f.page->ejectHint().contains(u"file manager"_s));

    f.insertCard();
    QTRY_VERIFY(f.page->canEject());
    QVERIFY(f.page->cardVolumeIsListed());
    QCOMPARE(f.page->ejectHint(), u"The file manager's eject works just as well"_s);
    QCOMPARE(f.page->ejectButtonTitle(), u"Eject “bootfs”"_s);

    QSignalSpy finished(f.page.get(), &SDFirstBootModel::ejectFinished);
    f.page->ejectCard();
    QVERIFY(!f.page->canEject()); // no second eject while one runs
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
    QVERIFY(!f.page->isEjecting());
    QVERIFY2(!f.page->ejectNote(), qPrintable(f.page->ejectNote().value_or(QString())));
    QVERIFY(f.udisks.calls().first().startsWith(u"Unmount "_s + FakeUDisks::path(kPart)));
    QCOMPARE(f.udisks.calls().last(), u"Eject "_s + FakeUDisks::path(kReader));
    // An eject moves nothing by itself: the page moves on once it sees the volume gone.
    f.mounts.removeFirst();
    QTRY_COMPARE(f.page->monitor()->stage(), Stage::LookingForPi);
}

void TestSDFirstBootPage::ejectOutcomes_data()
{
    QTest::addColumn<QString>("failing"); // the method that fails, twice
    QTest::addColumn<QString>("note");
    QTest::addColumn<Stage>("stage"); // the page moves on only once the volume is gone
    QTest::addRow("unmounted only") << u"Eject"_s
                                    << u"The system wouldn't power the card reader down, but the card is unmounted — "
                                       "it's safe to pull out now."_s << Stage::LookingForPi;
    QTest::addRow("failed") << u"Unmount"_s
                            << u"The system wouldn't eject the card. Eject it from the file manager instead, then put it "
                               "in the Pi.\n\n"_s << Stage::CardIn;
}

void TestSDFirstBootPage::ejectOutcomes()
{
    QFETCH(QString, failing);
    QFETCH(QString, note);
    Fixture f;
    f.park();
    f.appear();
    f.insertCard();
    QTRY_VERIFY(f.page->canEject());
    f.udisks.failNext(failing, u"Device is busy"_s, 2);
    f.udisks.failNext(u"PowerOff"_s, u"Not supported"_s, 2);
    QSignalSpy finished(f.page.get(), &SDFirstBootModel::ejectFinished);
    f.page->ejectCard();
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
    QVERIFY(f.page->ejectNote());
    QVERIFY2(f.page->ejectNote()->startsWith(note), qPrintable(*f.page->ejectNote()));
    QTEST(f.page->monitor()->stage(), "stage");
    QCOMPARE(f.page->ejectNote().has_value(), true);
}

void TestSDFirstBootPage::anotherCardOnTheSameDevice()
{
    // Another prepared card now sits at the record's device name and mounts at the same
    // ".../bootfs": it is not this card, so no button, and the page does not wait for it.
    Fixture f;
    CardFolder other = preparedFolder(kOtherCardID);
    f.mounts = {{f.folder.path, u"/dev/sdb1"_s}};
    f.park();
    f.appear();
    f.insertCard(kPart, other.path, u"0000-1111"_s);
    QTRY_COMPARE(f.page->cardService()->bootVolumes().size(), 1);
    QVERIFY(!f.page->cardVolumeIsListed());
    QVERIFY(!f.page->canEject());
    QVERIFY(f.page->ejectHint().contains(u"file manager"_s));
    f.page->ejectCard();
    QVERIFY(!f.page->isEjecting());
    QTRY_COMPARE(f.page->monitor()->stage(), Stage::LookingForPi);
    QCOMPARE(f.udisks.calls(), QStringList());
}

void TestSDFirstBootPage::diskLeftAndCameBack()
{
    // A record without a card id: the same device and volume name count as this card. Once
    // the disk has left, its name is soon another disk's, so the button does not come back for
    // a disk the page has not seen the card on.
    Fixture f;
    f.card.installID.reset();
    f.page->setCard(f.card);
    f.mounts.clear();
    f.park();
    f.appear();
    f.insertCard();
    QTRY_VERIFY(f.page->canEject());
    f.removeCard();
    QTRY_VERIFY(!f.page->canEject());
    QVERIFY(!f.page->cardIsAttached());
    // A disk with the same name but a volume under another label.
    f.udisks.add(kDisk, FakeUDisks::disk(u"sdb"_s, 16'000'000'000, kReader));
    f.udisks.add(kPart, FakeUDisks::partition(u"sdb1"_s, kDisk, kReader, f.folder.path, u"PHOTOS"_s, u"9999-0000"_s));
    QTRY_COMPARE(f.page->cardService()->disks().size(), 1);
    QVERIFY(!f.page->canEject());
}

void TestSDFirstBootPage::removalSeenThroughMounts_data()
{
    QTest::addColumn<QString>("device"); // what is mounted at the card's folder afterwards; empty: nothing
    QTest::addRow("card pulled") << QString();
    QTest::addRow("another card at the same folder") << u"/dev/sdc1"_s;
}

void TestSDFirstBootPage::removalSeenThroughMounts()
{
    QFETCH(QString, device);
    Fixture f;
    f.park();
    f.appear();
    QVERIFY(f.page->isWaitingForCardRemoval());
    // Still mounted: the poll goes on and the stage stays.
    const int before = f.removalSleeps;
    QTRY_VERIFY(f.removalSleeps >= before + 3);
    QCOMPARE(f.page->monitor()->stage(), Stage::CardIn);

    f.mounts.removeFirst();
    if (!device.isEmpty())
        f.mounts.append({f.folder.path + u"/"_s, device});
    QTRY_COMPARE(f.page->monitor()->stage(), Stage::LookingForPi);
    QTRY_VERIFY(!f.page->isWaitingForCardRemoval());
    QCOMPARE(f.page->currentStep(), 2);
    QCOMPARE(f.page->head().title, u"Put the card in the Pi and connect the power"_s);
    QVERIFY(f.page->monitor()->isWatching());
    QCOMPARE(f.page->backTitle(), u"Come back later"_s);
}

void TestSDFirstBootPage::recordWithoutFolder()
{
    // Without a folder on record only the disk list tells, once it has answered.
    Fixture f;
    f.card.volumeURL.reset();
    f.page->setCard(f.card);
    f.park();
    f.insertCard();
    f.appear();
    QTRY_VERIFY(f.page->cardVolumeIsListed());
    QCOMPARE(f.page->monitor()->stage(), Stage::CardIn);
    f.removeCard();
    QTRY_COMPARE(f.page->monitor()->stage(), Stage::LookingForPi);
}

void TestSDFirstBootPage::unmountedVolumeHint()
{
    Fixture f;
    f.park();
    f.appear();
    f.insertCard();
    QTRY_VERIFY(f.page->cardVolumeIsListed());
    // The volume goes, the whole disk stays.
    f.udisks.change(kPart, u"org.freedesktop.UDisks2.Filesystem"_s,
                    {{u"MountPoints"_s, QVariant::fromValue(QByteArrayList())}});
    QTRY_VERIFY(!f.page->cardVolumeIsListed());
    QVERIFY(f.page->cardIsAttached());
    QCOMPARE(f.page->ejectHint(), u"Unmounted — safe to pull out now"_s);
    // The listed volume going is itself the sign that the card has left.
    QTRY_COMPARE(f.page->monitor()->stage(), Stage::LookingForPi);
}

void TestSDFirstBootPage::standingRefusedThenClear()
{
    Fixture f;
    FakeLocalNetworkAccess access;
    f.page->setLocalNetwork(&access);
    f.park();
    f.appear();
    f.mounts.removeFirst();
    QTRY_COMPARE(f.page->monitor()->stage(), Stage::LookingForPi);
    QTRY_VERIFY(f.page->finder()->isSearching() || f.browsersMade > 0);
    const int browsers = f.browsersMade;

    access.setStanding(Standing::refused);
    QVERIFY(!f.page->accessIsClear());
    // The finder is restarted once access is clear again: stopped, then started afresh.
    access.setStanding(Standing::clear);
    QVERIFY(f.page->accessIsClear());
    QVERIFY(f.browsersMade > browsers);
    QVERIFY(f.page->monitor()->isWatching());
}

void TestSDFirstBootPage::notClearAtFirst()
{
    Fixture f;
    FakeLocalNetworkAccess access;
    access.setStanding(Standing::asking);
    f.page->setLocalNetwork(&access);
    f.mounts.removeFirst(); // the card has already left
    f.park();
    f.appear();
    // Nothing is attached and the poll ends at once.
    QTRY_VERIFY(!f.page->isWaitingForCardRemoval());
    QCOMPARE(f.page->monitor()->stage(), Stage::CardIn);
    QVERIFY(!f.page->monitor()->isWatching());
    QCOMPARE(f.browsersMade, 0);

    access.setStanding(Standing::clear);
    QTRY_COMPARE(f.page->monitor()->stage(), Stage::LookingForPi);
    QVERIFY(f.page->monitor()->isWatching());
}

void TestSDFirstBootPage::handOverKeepsPendingCard()
{
    // The card's Pi at 127.0.0.1 reports this card's id and a hub whose id the simulator
    // answers with: the monitor has it up, and "Claim your hub" hands it to the claim stage.
    m_hub.setHubInfo(hubObject(m_hub.hubId(), false));
    Fixture f(m_hub.port());
    f.card.hostName.reset(); // the Pi is found among the candidates only
    WizardModel wizard;
    f.card.savePending();
    wizard.callbacks()->resumeFirstBoot(f.card);
    QCOMPARE(wizard.stageKind(), int(WizardStageKind::SdFirstBoot));
    f.page->setCallbacks(wizard.callbacks());
    QCOMPARE(f.page->card(), f.card);

    f.shell.enqueue(cardReply({u"hub=1"_s, u"hubid="_s + m_hub.hubId(), u"lines=0"_s}));
    f.shell.enqueue(cardReply({u"hub=1"_s, u"hubid="_s + m_hub.hubId(), u"lines=0"_s}));
    f.park();
    // Pressed before the hub is up, the button hands nothing over.
    f.page->claimHub();
    QCOMPARE(wizard.stageKind(), int(WizardStageKind::SdFirstBoot));

    f.appear();
    f.mounts.removeFirst();
    QTRY_COMPARE(f.page->monitor()->stage(), Stage::LookingForPi);
    // The Pi turns up among the finder's candidates: the monitor resumes with a finder view that
    // lists 127.0.0.1.
    f.page->monitor()->stop();
    f.page->monitor()->watch(f.card, finderListing(u"127.0.0.1"_s));
    QTRY_COMPARE_WITH_TIMEOUT(f.page->monitor()->stage(), Stage::HubUp, 15000);

    QCOMPARE(f.page->currentStep(), 4);
    QCOMPARE(f.page->head().title, u"Hub "_s + m_hub.hubId() + u" is ready"_s);
    QVERIFY(!f.page->showsStop());
    QCOMPARE(f.page->backTitle(), u"Not now"_s);
    QTRY_COMPARE(f.page->monitor()->pairingCode(), std::optional(u"482913"_s));
    QVERIFY(f.page->showsClaimCaption());

    f.page->claimHub();
    QCOMPARE(wizard.stageKind(), int(WizardStageKind::Claim));
    QCOMPARE(wizard.stage().host, u"127.0.0.1"_s);
    QCOMPARE(wizard.stage().port, 8420);
    QCOMPARE(wizard.stage().prefilledCode, std::optional(u"482913"_s));
    QCOMPARE(wizard.stage().journey, std::optional(SetupJourney::Card));
    // The pending card stays until the claim succeeds.
    QVERIFY(SDPreparedCard::loadPending());
    QCOMPARE(SDPreparedCard::loadPending()->installID, f.card.installID);
}

void TestSDFirstBootPage::stopConfirmation()
{
    Fixture f;
    WizardModel wizard;
    f.card.savePending();
    wizard.callbacks()->resumeFirstBoot(f.card);
    f.page->setCallbacks(wizard.callbacks());
    f.park();
    f.appear();

    f.page->askToStop();
    QVERIFY(f.page->showsDiscard());
    f.page->dismissStop(); // "Keep it", or the dialog dismissed
    QVERIFY(!f.page->showsDiscard());
    QVERIFY(SDPreparedCard::loadPending());
    QCOMPARE(wizard.stageKind(), int(WizardStageKind::SdFirstBoot));

    f.page->askToStop();
    f.page->forgetCard();
    QVERIFY(!SDPreparedCard::loadPending());
    QCOMPARE(wizard.stageKind(), int(WizardStageKind::ChooseTarget));
}

void TestSDFirstBootPage::backKeepsPendingCard()
{
    Fixture f;
    WizardModel wizard;
    f.card.savePending();
    wizard.callbacks()->resumeFirstBoot(f.card);
    f.page->setCallbacks(wizard.callbacks());
    f.page->back();
    QCOMPARE(wizard.stageKind(), int(WizardStageKind::ChooseTarget));
    QVERIFY(SDPreparedCard::loadPending());
    QCOMPARE(SDPreparedCard::loadPending()->installID, f.card.installID);
}

void TestSDFirstBootPage::restartWithoutSignIn()
{
    Fixture f;
    f.park();
    f.appear();
    f.mounts.removeFirst();
    QTRY_COMPARE(f.page->monitor()->stage(), Stage::LookingForPi);
    const qsizetype calls = f.shell.calls().size();
    f.page->restartPi();
    QCOMPARE(f.shell.calls().size(), calls);
    QCOMPARE(f.page->monitor()->actionProblem(), std::nullopt);
    QCOMPARE(f.page->monitor()->stage(), Stage::LookingForPi);
}

void TestSDFirstBootPage::failedButtonsLiveThroughACheck()
{
    // The card's Pi reports a failed install; the countdown ends on the injected clock and the
    // next check's read holds.
    Fixture f;
    f.shell.enqueue(cardReply({u"unit=failed"_s, u"lines=0"_s})); // found
    f.shell.enqueue(cardReply({u"unit=failed"_s, u"lines=0"_s})); // read again at once
    ScriptedReply stale = cardReply({u"unit=failed"_s, u"lines=0"_s});
    stale.holds = true;
    f.shell.enqueue(stale);
    f.appear();
    f.mounts.removeFirst();
    QTRY_COMPARE(f.page->panel(), int(SDFirstBootPanel::Failed));
    QTRY_COMPARE(f.shell.runs().holding(), 1);
    QVERIFY(f.page->isChecking());
    QVERIFY(!f.page->isActing());

    // "Try the install again" during the read runs at once; while it runs, the page's other
    // actions on the Pi wait.
    f.shell.enqueue(ScriptedReply::held());
    f.page->retryInstall();
    QVERIFY(f.page->isActing());
    QTRY_COMPARE(f.shell.runs().holding(), 2);
    QVERIFY(f.shell.calls().last().script.contains(u"rm -f /var/lib/vantory/installed"_s));
    const qsizetype calls = f.shell.calls().size();
    f.page->restartPi();
    f.page->retryInstall();
    QCOMPARE(f.shell.calls().size(), calls);

    // Both end: the install runs again, the read of the failed run is dropped and the next check
    // reads the new run.
    f.shell.enqueue(cardReply({u"unit=activating"_s, u"lines=0"_s}));
    f.park();
    f.shell.runs().release();
    QTRY_VERIFY(f.shell.runs().holding() == 1 && f.shell.runs().pending() == 0);
    QCOMPARE(f.page->monitor()->stage(), Stage::Installing);
    QVERIFY(!f.page->isActing());
    QCOMPARE(f.page->failedText(), QString());
    QCOMPARE(f.page->actionProblem(), QString());
}

void TestSDFirstBootPage::everythingStopsWithThePage()
{
  {
    Fixture f;
    f.park();
    f.insertCard();
    f.appear();
    QTRY_VERIFY(f.page->cardVolumeIsListed());
    f.mounts.removeFirst();
    f.removeCard();
    QTRY_COMPARE(f.page->monitor()->stage(), Stage::LookingForPi);
    QVERIFY(f.page->monitor()->isWatching());

    f.page->disappear();
    QVERIFY(!f.page->monitor()->isWatching());
    QVERIFY(!f.page->finder()->isSearching());
    QVERIFY(!f.page->cardService()->isStarted());
    QVERIFY(!f.page->isWaitingForCardRemoval());

    // Shown again, it picks up where it was.
    f.appear();
    QVERIFY(f.page->monitor()->isWatching());
    QCOMPARE(f.page->monitor()->stage(), Stage::LookingForPi);
    f.page->disappear();
  }

    // A page that goes while an eject runs is not touched when the eject ends.
    Fixture g;
    g.park();
    g.appear();
    g.insertCard();
    QTRY_VERIFY(g.page->canEject());
    g.page->ejectCard();
    g.page.reset();
    QTRY_VERIFY(!g.udisks.calls().isEmpty());
    // A round trip on the same bus: the unmount's answer has reached the gone page's task.
    UDisks2Source probe(QDBusConnection::sessionBus());
    awaitTask(probe.start());
}

void TestSDFirstBootPage::captionTicksThroughACheck()
{
    // A resumed card that left this computer before the page came back: looking begins at once,
    // and the first check's sign-in holds.
    Fixture f;
    f.mounts.removeFirst();
    f.park();
    f.appear();
    QTRY_COMPARE(f.page->monitor()->stage(), Stage::LookingForPi);
    QTRY_COMPARE(f.shell.runs().holding(), 1);
    QVERIFY(f.page->isChecking());
    const QDateTime since = *f.page->monitor()->waitingSince();

    // The caption counts every second from when looking began, whatever the check is doing:
    // each change is told to the view.
    const QMetaProperty caption = f.page->metaObject()->property(f.page->metaObject()->indexOfProperty("watchCaption"));
    QSignalSpy told(f.page.get(), caption.notifySignal());
    const QList<QPair<int, QString>> steps{{1, u"1 seconds"_s}, {2, u"2 seconds"_s}, {3, u"3 seconds"_s},
                                           {95, u"1 minute"_s}};
    for (const auto &[second, elapsed] : steps) {
        told.clear();
        f.clock.now = since.addSecs(second);
        const QString expected = u"Watching for "_s + elapsed + u" · "_s;
        QTRY_VERIFY2(!told.isEmpty() && caption.read(f.page.get()).toString().startsWith(expected),
                     qPrintable(caption.read(f.page.get()).toString()));
    }
    QCOMPARE(f.shell.runs().holding(), 1);
}

QTEST_GUILESS_MAIN(TestSDFirstBootPage)
#include "tst_sdfirstbootpage.moc"
