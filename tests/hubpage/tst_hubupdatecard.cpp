// The Software card's model on a real page against the hub simulator over HTTP, with a real hub
// store whose tokens live in a private keyring (run under with-keyring.sh): whether a newer build
// is published, the phases of an update with a scripted SSH run, the reload after a successful
// update on whichever page of the hub is alive, forgetting a changed host key, and reading and
// switching the hub's automatic updates.

#include "hubpage/hubpagemodel.h"
#include "hubpage/hubsessions.h"
#include "hubpage/hubupdatecardmodel.h"

#include "hubsim.h"
#include "hubstorerig.h"

#include <QCoroTimer>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString kHubID = u"hub-software-1"_s;
// A loopback address that is not "this computer" to the updater, so an update goes over SSH.
const QString kPiAddress = u"127.0.0.9"_s;
const QDateTime kNow(QDate(2026, 12, 16), QTime(7, 0, 0), Qt::UTC);

HubPageModel::Options pageOptions()
{
    HubPageModel::Options o;
    o.monitorTiming.probeTimeout = 3000ms;
    o.monitorTiming.retryDelay = 10ms;
    o.monitorTiming.sweepInterval = 1h;
    o.clock = [] { return kNow; };
    o.locale = QLocale(u"en_GB"_s);
    o.zone = QTimeZone("UTC");
    return o;
}

SimScript answer(int status, const QByteArray &body, int times = -1)
{
    SimScript s;
    s.status = status;
    s.body = body;
    s.times = times;
    return s;
}

} // namespace

class TestHubUpdateCard : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<HubStoreRig> m_rig;
    std::unique_ptr<HubSim> m_sim;
    std::unique_ptr<HubPageModel> m_page;
    std::shared_ptr<HubUpdater> m_updater;
    std::optional<QString> m_newest; // what the source-hosting service answers
    QStringList m_forgotten;
    // The scripted SSH side: the sign-in check's output, the run's lines and exit status.
    PairingCodeReader::AttemptResult m_check{true, u"can=1\n"_s};
    QStringList m_runLines;
    int m_runStatus = 0;
    std::chrono::milliseconds m_runTime{0};
    bool m_holdRun = false; // while true, the run waits before its lines (however slow the machine)

    void startHub(const QString &address = kPiAddress, const QString &token = u"sim-token-owner"_s)
    {
        m_sim = startSimulatedHub(kHubID, address);
        QVERIFY(m_sim);
        KnownHub hub;
        hub.hubID = kHubID;
        hub.name = u"Maple House"_s;
        hub.host = address;
        hub.port = m_sim->port();
        hub.memberName = u"Study computer"_s;
        hub.createdAt = QDateTime(QDate(2026, 5, 1), QTime(18, 30, 0), Qt::UTC);
        QVERIFY(m_rig->save(hub, token));
    }
    void setBuild(const std::optional<QString> &build)
    {
        QJsonObject info = m_sim->hubInfo();
        if (build)
            info.insert(u"build"_s, *build);
        else
            info.remove(u"build"_s);
        m_sim->setHubInfo(info);
    }
    // A page over the saved simulator, not open yet.
    std::unique_ptr<HubPageModel> makePage() const
    {
        auto page = std::make_unique<HubPageModel>();
        page->setOptions(pageOptions());
        page->setSessions(m_rig->sessions.get());
        page->setHubStore(m_rig->store.get());
        page->setHubID(kHubID);
        return page;
    }
    // A page with its card; waits for the first load and its closing steps.
    HubUpdateCardModel *openPage(std::unique_ptr<HubPageModel> &page)
    {
        page = makePage();
        HubUpdateCardModel::Services services;
        services.updater = [this](const QString &) { return m_updater; };
        HubUpdateCardModel::Options options;
        options.pollInterval = 10ms;
        options.reloadDelay = 60ms;
        options.clock = [] { return kNow; };
        options.calendar = {QLocale(u"en_GB"_s), QTimeZone("UTC")};
        HubUpdateCardModel *card = HubUpdateCardModel::forPage(page.get(), services, options);
        QSignalSpy finished(page.get(), &HubPageModel::loadFinished);
        page->open();
        const auto settled = [&] {
            return finished.size() > 0 && !page->isReloading() && !page->monitor()->isChecking()
                && !m_updater->isCheckingForUpdate();
        };
        if (!page->session() || !QTest::qWaitFor(settled, 15000))
            return nullptr;
        return card;
    }
    HubUpdateCardModel *openPage() { return openPage(m_page); }
    int hubReads() const { return int(m_sim->requestsTo("GET", u"api/v1/hub"_s).size()); }
    // The hub comes back with `build` the moment its update ends well (before any reload).
    void newBuildWhenDone(QObject *context, const QString &build)
    {
        connect(m_updater.get(), &HubUpdater::phaseChanged, context, [this, build] {
            if (m_updater->phase() == HubUpdater::Phase::Done)
                setBuild(build);
        });
    }
    bool settles(HubUpdater::Phase phase) const
    {
        return QTest::qWaitFor([&] { return m_updater->phase() == phase; }, 10000);
    }

private slots:
    void init()
    {
        m_rig = std::make_unique<HubStoreRig>();
        m_newest.reset();
        m_forgotten.clear();
        m_check = {true, u"can=1\n"_s};
        m_runLines = {u"@@STEP:download@@"_s, u"fetching the new build"_s, u"@@STEP:health@@"_s, u"answering"_s};
        m_runStatus = 0;
        m_runTime = 0ms;
        m_holdRun = false;
        m_updater = HubUpdater::create();
        m_updater->setLatestCommit([this]() -> QCoro::Task<std::optional<QString>> {
            const std::optional<QString> newest = m_newest; // a copy: co_return may move what it names
            co_return newest;
        });
        m_updater->setAttempt([this](QString, QString, QString) -> QCoro::Task<PairingCodeReader::AttemptResult> {
            const PairingCodeReader::AttemptResult check = m_check;
            if (m_runTime > 0ms)
                co_await QCoro::sleepFor(m_runTime);
            co_return check;
        });
        m_updater->setUpdateRun([this](SSHInstaller::Target, QString, ShellRunner::LineHandler onLine)
                                    -> QCoro::Task<ShellRunner::Outcome> {
            const QStringList lines = m_runLines;
            const int status = m_runStatus;
            if (m_runTime > 0ms)
                co_await QCoro::sleepFor(m_runTime);
            while (m_holdRun)
                co_await QCoro::sleepFor(5ms);
            for (const QString &line : lines)
                onLine(line);
            ShellRunner::Outcome outcome;
            outcome.status = status;
            co_return outcome;
        });
        m_updater->setForgetKeys([this](QStringList hosts) -> QCoro::Task<void> {
            m_forgotten += hosts;
            co_return;
        });
    }
    void cleanup()
    {
        m_page.reset();
        settleQueuedWork();
        m_sim.reset();
        m_rig.reset();
        m_updater.reset();
        awaitTask(TokenStore().remove(kHubID));
    }

    void availability_data();
    void availability();
    void firstLoadBeforeTheCardIsDrawn();
    void installedBuild_data();
    void installedBuild();
    void phases_data();
    void phases();
    void reloadsWhicheverPageIsAlive();
    void forgetOldKey();
    void readSetting_data();
    void readSetting();
    void changeSetting_data();
    void changeSetting();
    void acceptedWithoutSettingReadsAgain();
    void withoutPermission();
};

void TestHubUpdateCard::availability_data()
{
    QTest::addColumn<QVariant>("build");  // null: no build text
    QTest::addColumn<QVariant>("newest"); // null: the service is silent
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("line");
    const int unknown = HubUpdateCardModel::Unknown;
    QTest::addRow("no build") << QVariant() << QVariant(u"a1b2c3d"_s) << unknown << u"Installed: 1.8.2"_s;
    QTest::addRow("build without commit id") << QVariant(u"1.8.2"_s) << QVariant(u"a1b2c3d"_s) << unknown
                                             << u"Installed: 1.8.2"_s;
    QTest::addRow("silent source service") << QVariant(u"1.8.2-a1b2c3d-arm64"_s) << QVariant() << unknown
                                           << u"Installed: 1.8.2-a1b2c3d-arm64"_s;
    QTest::addRow("same id") << QVariant(u"1.8.2-a1b2c3d-arm64"_s) << QVariant(u"a1b2c3d"_s)
                             << int(HubUpdateCardModel::UpToDate) << u"Up to date — 1.8.2-a1b2c3d-arm64"_s;
    QTest::addRow("installed id longer") << QVariant(u"1.8.2-a1b2c3d4e5f6-arm64"_s) << QVariant(u"a1b2c3d"_s)
                                         << int(HubUpdateCardModel::UpToDate)
                                         << u"Up to date — 1.8.2-a1b2c3d4e5f6-arm64"_s;
    QTest::addRow("newest id longer") << QVariant(u"1.8.2-a1b2c3d-arm64"_s) << QVariant(u"a1b2c3d4e5f6"_s)
                                      << int(HubUpdateCardModel::UpToDate) << u"Up to date — 1.8.2-a1b2c3d-arm64"_s;
    QTest::addRow("newer published") << QVariant(u"1.8.2-a1b2c3d-arm64"_s) << QVariant(u"f00ba47"_s)
                                     << int(HubUpdateCardModel::Available)
                                     << u"Installed: 1.8.2-a1b2c3d-arm64 · newest f00ba47"_s;
}

// The page's load checks the availability in its closing steps.
void TestHubUpdateCard::availability()
{
    QFETCH(QVariant, build);
    QFETCH(QVariant, newest);
    QFETCH(int, kind);
    QFETCH(QString, line);
    startHub();
    QJsonObject info = m_sim->hubInfo();
    info.insert(u"version"_s, u"1.8.2"_s);
    m_sim->setHubInfo(info);
    setBuild(build.isNull() ? std::nullopt : std::optional(build.toString()));
    if (!newest.isNull())
        m_newest = newest.toString();
    HubUpdateCardModel *card = openPage();
    QVERIFY(card);
    QCOMPARE(card->availabilityValue(), kind);
    const QString shown = kind == HubUpdateCardModel::UpToDate    ? card->upToDateLine()
                          : kind == HubUpdateCardModel::Available ? card->newestLine()
                                                                  : card->installedLine();
    QCOMPARE(shown, line);
    QCOMPARE(card->checkButtonText(), u"Check again"_s);
    QVERIFY(card->updateButtonsEnabled());
}

// The page the window opens on draws its Overview after its first load may have ended: the page
// makes the card itself, and that load checks the availability and reads the setting, holding
// `reloading` until the check is over.
void TestHubUpdateCard::firstLoadBeforeTheCardIsDrawn()
{
    startHub();
    setBuild(u"1.8.2-a1b2c3d-arm64"_s);
    // Nobody hands the page a card: it takes the hub's shared updater, whose check waits here.
    const std::shared_ptr<HubUpdater> shared = sharedUpdater(kHubID);
    const auto holdCheck = std::make_shared<bool>(true);
    shared->setLatestCommit([holdCheck]() -> QCoro::Task<std::optional<QString>> {
        const std::shared_ptr<bool> hold = holdCheck; // the frame's own copy
        while (*hold)
            co_await QCoro::sleepFor(5ms);
        co_return std::optional<QString>(u"a1b2c3d"_s);
    });
    m_page = makePage();
    QSignalSpy finished(m_page.get(), &HubPageModel::loadFinished);
    m_page->open();
    QVERIFY(QTest::qWaitFor([&] { return shared->isCheckingForUpdate(); }, 15000));
    QVERIFY(m_page->isReloading());
    QCOMPARE(finished.size(), 0);

    *holdCheck = false;
    QVERIFY(QTest::qWaitFor([&] { return finished.size() > 0; }, 15000));
    QVERIFY(!m_page->isReloading());
    HubUpdateCardModel *card = HubUpdateCardModel::forPage(m_page.get()); // the Overview draws it now
    QCOMPARE(card->availabilityValue(), int(HubUpdateCardModel::UpToDate));
    QCOMPARE(card->automaticUpdatesValue(), int(HubUpdateCardModel::Offered));
    QVERIFY(card->showsAutomaticSection());
}

void TestHubUpdateCard::installedBuild_data()
{
    QTest::addColumn<bool>("hasInfo");
    QTest::addColumn<QVariant>("build");
    QTest::addColumn<QString>("expected");
    QTest::addRow("build") << true << QVariant(u"1.8.2-a1b2c3d"_s) << u"1.8.2-a1b2c3d"_s;
    QTest::addRow("empty build") << true << QVariant(u""_s) << u"1.8.2"_s;
    QTest::addRow("no build") << true << QVariant() << u"1.8.2"_s;
    QTest::addRow("no info") << false << QVariant() << u"an unknown build"_s;
}

void TestHubUpdateCard::installedBuild()
{
    QFETCH(bool, hasInfo);
    QFETCH(QVariant, build);
    QFETCH(QString, expected);
    std::optional<HubInfo> info;
    if (hasInfo) {
        info = HubInfo();
        info->version = u"1.8.2"_s;
        if (!build.isNull())
            info->build = build.toString();
    }
    QCOMPARE(HubUpdateCardModel::installedBuild(info), expected);
}

void TestHubUpdateCard::phases_data()
{
    QTest::addColumn<QString>("check");  // the sign-in check's answer: "ok", "changed key"
    QTest::addColumn<int>("status");     // the run's exit status
    QTest::addColumn<int>("phase");
    QTest::addColumn<QString>("failure"); // the start of the sentence
    QTest::addColumn<bool>("forgets");    // "Forget the old key" is offered
    QTest::addColumn<bool>("reloads");
    QTest::addRow("ends well") << u"ok"_s << 0 << int(HubUpdateCardModel::Done) << QString() << false << true;
    QTest::addRow("fails on the hub") << u"ok"_s << 1 << int(HubUpdateCardModel::Failed)
                                      << u"The update didn't finish (exit 1)."_s << false << false;
    QTest::addRow("host key changed") << u"changed key"_s << 0 << int(HubUpdateCardModel::Failed) << QString() << true
                                      << false;
}

void TestHubUpdateCard::phases()
{
    QFETCH(QString, check);
    QFETCH(int, status);
    QFETCH(int, phase);
    QFETCH(QString, failure);
    QFETCH(bool, forgets);
    QFETCH(bool, reloads);
    startHub();
    m_newest = u"f00ba47"_s;
    setBuild(u"1.8.2-a1b2c3d-arm64"_s);
    if (check == u"changed key")
        m_check = {false, u"@@@ WARNING: REMOTE HOST IDENTIFICATION HAS CHANGED! @@@\nHost key verification failed.\n"_s};
    m_runStatus = status;
    m_runTime = 30ms;
    HubUpdateCardModel *card = openPage();
    QVERIFY(card);
    QCOMPARE(card->availabilityValue(), int(HubUpdateCardModel::Available));

    const int readsBefore = hubReads();
    QSignalSpy finished(m_page.get(), &HubPageModel::loadFinished);
    QObject hook;
    newBuildWhenDone(&hook, u"1.8.3-f00ba47-arm64"_s);
    card->startHubUpdate();
    QCOMPARE(card->phaseValue(), int(HubUpdateCardModel::Running));
    QVERIFY(!card->updateButtonsEnabled());
    QVERIFY(card->isWatching());
    QVERIFY(!card->showsAutomaticSection()); // hidden while an update runs
    // A check asked for while the update runs changes nothing.
    m_newest = u"0000000"_s;
    awaitTask(card->refreshAvailability());
    QCOMPARE(card->availabilityValue(), int(HubUpdateCardModel::Available));

    QVERIFY(settles(HubUpdater::Phase(phase)));
    QVERIFY2(card->failureText().startsWith(failure), qPrintable(card->failureText()));
    QCOMPARE(card->offersForgetKey(), forgets);
    QVERIFY(card->updateButtonsEnabled());
    if (reloads) {
        QCOMPARE(card->installedLine(), u"Installed: 1.8.2-a1b2c3d-arm64"_s); // the old build until the reload
        m_newest = u"f00ba47"_s;
        QTRY_VERIFY_WITH_TIMEOUT(finished.size() > 0, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!m_updater->isCheckingForUpdate() && !m_page->isReloading(), 5000);
        QCOMPARE(card->phaseValue(), int(HubUpdateCardModel::Done)); // the outcome stays until a new visit
        QCOMPARE(card->installedLine(), u"Installed: 1.8.3-f00ba47-arm64"_s);
        QCOMPARE(card->availabilityValue(), int(HubUpdateCardModel::UpToDate));
        QVERIFY(hubReads() > readsBefore);
    } else {
        QTest::qWait(150); // longer than the reload delay: nothing loads
        QCOMPARE(finished.size(), 0);
    }
    QVERIFY(!card->isWatching());
}

// A page built while the update runs follows it and reloads, though the page that started it went.
void TestHubUpdateCard::reloadsWhicheverPageIsAlive()
{
    startHub();
    setBuild(u"1.8.2-a1b2c3d-arm64"_s);
    m_holdRun = true;
    HubUpdateCardModel *first = openPage();
    QVERIFY(first);
    first->startHubUpdate();
    m_page.reset();
    std::unique_ptr<HubPageModel> second;
    HubUpdateCardModel *card = openPage(second);
    QVERIFY(card);
    // Shown again while running: the update is left alone.
    QCOMPARE(card->phaseValue(), int(HubUpdateCardModel::Running));
    QVERIFY(card->isWatching());
    QSignalSpy finished(second.get(), &HubPageModel::loadFinished);
    QObject hook;
    newBuildWhenDone(&hook, u"1.8.3-f00ba47-arm64"_s);
    m_holdRun = false;
    QVERIFY(settles(HubUpdater::Phase::Done));
    QTRY_VERIFY_WITH_TIMEOUT(finished.size() > 0, 5000);
    QCOMPARE(card->installedLine(), u"Installed: 1.8.3-f00ba47-arm64"_s);
    // Another visit of the hub's page clears the outcome.
    second.reset();
    card = openPage(second);
    QVERIFY(card);
    QCOMPARE(card->phaseValue(), int(HubUpdateCardModel::Idle));
    second.reset();
}

void TestHubUpdateCard::forgetOldKey()
{
    startHub();
    m_check = {false, u"Host key verification failed.\n"_s};
    HubUpdateCardModel *card = openPage();
    QVERIFY(card);
    card->startHubUpdate();
    QVERIFY(settles(HubUpdater::Phase::Failed));
    QVERIFY(card->offersForgetKey());
    QCOMPARE(m_forgotten, QStringList()); // nothing is forgotten by itself
    card->forgetOldHostKey();
    QVERIFY(settles(HubUpdater::Phase::Idle));
    QCOMPARE(m_forgotten, QStringList{kPiAddress});
    QVERIFY(!card->offersForgetKey());
    QVERIFY(card->showsAutomaticSection());
}

void TestHubUpdateCard::readSetting_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body"); // empty: the simulator's own answer
    QTest::addColumn<int>("kind");
    QTest::addRow("offered") << 200 << QByteArray() << int(HubUpdateCardModel::Offered);
    QTest::addRow("404") << 404 << QByteArray("{\"error\":\"not_found\"}") << int(HubUpdateCardModel::NotOnThisHub);
    QTest::addRow("without automatic") << 200 << QByteArray("{}") << int(HubUpdateCardModel::NotOnThisHub);
    QTest::addRow("failure") << 500 << QByteArray("{\"error\":\"internal\"}") << int(HubUpdateCardModel::Unread);
    QTest::addRow("malformed") << 200 << QByteArray("{\"automatic\": 7}") << int(HubUpdateCardModel::Unread);
}

void TestHubUpdateCard::readSetting()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, kind);
    startHub();
    if (!body.isEmpty())
        m_sim->script("GET", u"api/v1/system/update"_s, answer(status, body));
    HubUpdateCardModel *card = openPage();
    QVERIFY(card);
    QCOMPARE(card->automaticUpdatesValue(), kind);
    QCOMPARE(card->showsAutomaticSection(), kind != HubUpdateCardModel::Unread);
    QCOMPARE(card->automaticUpdatesError(), QString()); // a failed read says nothing
}

void TestHubUpdateCard::changeSetting_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("error");
    QTest::addRow("409 update_unsupported")
        << 409 << QByteArray("{\"error\":\"update_unsupported\"}")
        << u"This hub’s updater isn’t installed, so it can’t update itself. Updating it once from here installs it."_s;
    QTest::addRow("409 another code") << 409 << QByteArray("{\"error\":\"busy\"}") << u"The hub answered 409."_s;
    QTest::addRow("403") << 403 << QByteArray("{\"error\":\"forbidden\"}")
                         << u"This home’s roles don’t let this computer change how the hub updates."_s;
    QTest::addRow("500") << 500 << QByteArray("{\"error\":\"internal\"}") << u"The hub answered 500."_s;
    QTest::addRow("accepted") << 200 << QByteArray() << QString();
}

void TestHubUpdateCard::changeSetting()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, error);
    startHub();
    HubUpdateCardModel *card = openPage();
    QVERIFY(card);
    QCOMPARE(card->automaticUpdatesValue(), int(HubUpdateCardModel::Offered));
    QVERIFY(card->canSwitchAutomaticUpdates());
    const bool before = card->automaticEnabled();
    if (!body.isEmpty())
        m_sim->script("PUT", u"api/v1/system/update/automatic"_s, answer(status, body, 1));
    QSignalSpy changed(card, &HubUpdateCardModel::automaticChanged);
    card->setAutomaticUpdates(!before);
    // The switch moves only on the hub's answer.
    QCOMPARE(card->automaticEnabled(), before);
    QTRY_VERIFY_WITH_TIMEOUT(m_sim->requestsTo("PUT", u"api/v1/system/update/automatic"_s).size() == 1, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(error.isEmpty() ? card->automaticEnabled() != before : !card->automaticUpdatesError().isEmpty(),
                             5000);
    QVERIFY2(card->automaticUpdatesError().startsWith(error), qPrintable(card->automaticUpdatesError()));
    QCOMPARE(QString::fromUtf8(m_sim->requestsTo("PUT", u"api/v1/system/update/automatic"_s).last().body)
                 .remove(u' ')
                 .remove(u'\n'),
             before ? u"{\"enabled\":false}"_s : u"{\"enabled\":true}"_s);
    if (!error.isEmpty()) {
        QCOMPARE(card->automaticEnabled(), before);
        // The next change starts by clearing the sentence.
        card->setAutomaticUpdates(!before);
        QCOMPARE(card->automaticUpdatesError(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(m_sim->requestsTo("PUT", u"api/v1/system/update/automatic"_s).size() == 2, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(card->automaticEnabled() != before, 5000);
    }
}

// A hub that accepts the change without the setting in its answer: the card reads it again.
void TestHubUpdateCard::acceptedWithoutSettingReadsAgain()
{
    startHub();
    HubUpdateCardModel *card = openPage();
    QVERIFY(card);
    const bool before = card->automaticEnabled();
    const int reads = int(m_sim->requestsTo("GET", u"api/v1/system/update"_s).size());
    // The hub takes the change but leaves the setting out of its answer; read again, it has it.
    m_sim->script("PUT", u"api/v1/system/update/automatic"_s, answer(200, "{}", 1));
    m_sim->script("GET", u"api/v1/system/update"_s,
                  answer(200, before ? "{\"automatic\":{\"enabled\":false}}" : "{\"automatic\":{\"enabled\":true}}", 1));
    card->setAutomaticUpdates(!before);
    QTRY_VERIFY_WITH_TIMEOUT(m_sim->requestsTo("GET", u"api/v1/system/update"_s).size() == reads + 1, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(card->automaticEnabled(), !before, 5000);
    QCOMPARE(card->automaticUpdatesError(), QString());
}

void TestHubUpdateCard::withoutPermission()
{
    startHub(kPiAddress, u"sim-token-admin"_s);
    HubUpdateCardModel *card = openPage();
    QVERIFY(card);
    QTRY_VERIFY_WITH_TIMEOUT(card->automaticUpdatesValue() == HubUpdateCardModel::Offered, 5000);
    QVERIFY(!card->canSwitchAutomaticUpdates());
    QCOMPARE(card->automaticValueText(), card->automaticEnabled() ? u"On"_s : u"Off"_s);
}

QTEST_MAIN(TestHubUpdateCard)
#include "tst_hubupdatecard.moc"
