// The SSH install page's model over scripted services: every phase change with what it leaves
// behind (record saved, monitor begun, password kept), the key script in real bash, the
// sign-in target, the candidate rows, the confirm facts, the standing and the hand-overs.

#include "coroutines.h"
#include "shellcheck.h"

#include "design/tones.h"
#include "install/remoteshellfake.h"
#include "platform/avahifake.h"
#include "wizard/piinstallmodel.h"
#include "wizard/wizardmodel.h"
#include "wizard/wizardservices.h"

#include <QCoroSignal>
#include <QProcess>
#include <QTimeZone>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using SSHInstaller::Preflight;
using SSHInstaller::Refusal;

// The data tables below hold these types in columns, which store their values as QVariant, so they
// must be known to the meta-type system. The macro has to stand at global scope, which is why it
// comes before the unnamed namespace.
Q_DECLARE_METATYPE(SSHInstaller::Preflight)
Q_DECLARE_METATYPE(SSHInstaller::LaunchOutcome)
Q_DECLARE_METATYPE(SSHInstaller::Refusal)

namespace {

// Holds a scripted answer back until opened.
class Gate : public QObject
{
    Q_OBJECT
public:
    // Open by default, so a scripted service answers without waiting. A test closes the gate just
    // before the call it wants to catch in flight.
    bool closed = false;
    void open()
    {
        // The flag is cleared before the signal goes out, so a call that arrives after this point
        // passes straight through. A signal with no one waiting is lost, and a call that then
        // waited for it would hang.
        closed = false;
        emit opened();
    }
signals:
    void opened();
};

// Answers every name with "no address", which keeps the finder's lookups off the real network and
// makes its results the same on any machine.
class NoResolver : public HostResolver
{
public:
    QCoro::Task<std::optional<QString>> resolveIPv4(QString) override { co_return std::nullopt; }
};

// The baseline machine that passes the check: neither a refusal nor a problem is set, so the page
// goes on to confirm. Its 3796 MB lie well above the 1024 MB at which the low-memory note appears,
// and sudo asks for a password, so a launch from it requests the sudo rule. Tests copy it and
// change the one field they are about.
Preflight fitPi()
{
    Preflight p;
    p.model = u"Raspberry Pi 4 Model B Rev 1.4"_s;
    p.hostName = u"kitchenpi"_s;
    p.operatingSystem = u"Debian GNU/Linux 12 (bookworm)"_s;
    p.memoryMB = 3796;
    p.hasInternet = true;
    p.passwordlessSudo = false;
    return p;
}

Preflight refused(Refusal refusal, const QString &problem, bool hostKeyChanged = false)
{
    // A refused sign-in means the machine was never read, so that answer carries no model, name or
    // memory. The other refusals come after a successful sign-in and keep the facts of the fit
    // machine beside the problem.
    Preflight p = refusal == Refusal::SignIn ? Preflight() : fitPi();
    p.refusal = refusal;
    p.problem = problem;
    p.hostKeyChanged = hostKeyChanged;
    return p;
}

// A serial device whose kind could not be told. This is the confidence for which the page asks the
// user about Zigbee; a device marked as Coordinator takes that question away, as the
// whatCorvelWillDo rows show.
SerialDevice radio(const QString &path)
{
    SerialDevice d;
    d.path = path;
    d.confidence = SerialDevice::Unidentified;
    return d;
}

// Gives equal records on every call, so a test can open the page with one and compare the page's
// record with another. The start time is two hours before the fixture's fixed clock: 10:00 against
// 12:00 on the same day, both in UTC.
PendingPiInstall pendingRecord()
{
    PendingPiInstall r;
    r.host = u"10.0.0.7"_s;
    r.user = u"ada"_s;
    r.installID = u"6F9619FF-8B86-D011-B42D-00C04FC964FF"_s;
    r.startedAt = QDateTime(QDate(2026, 12, 16), QTime(10, 0), Qt::UTC);
    return r;
}

// The spaces at both ends show that the password is passed on untrimmed, unlike the host and the
// user. The text is also odd enough that finding it in a page text can only mean a leak.
const QString kPassword = u" s3cret pass "_s;

// One page with every outside service scripted, in a wizard at the SSH install stage.
struct Fixture
{
    WizardModel wizard;
    FakeLocalNetworkAccess network;
    std::unique_ptr<PiInstallModel> page;

    QList<Preflight> preflights;     // answers, in order
    Gate preflightGate;
    QList<SSHInstaller::Target> preflightTargets;
    std::optional<QString> publicKey = u"ssh-ed25519 AAAAC3Nza corvel"_s;
    bool keyScriptSucceeds = true;
    QStringList keyScripts;
    QList<SSHInstaller::Target> keyTargets;
    // The values are, in order: launched, sudo rule added, the problem if there is one, and host
    // key changed. The default is a full success, so a test that calls install without setting
    // this ends up watching.
    SSHInstaller::LaunchOutcome launchOutcome{true, true, std::nullopt, false};
    Gate launchGate;
    QList<SSHInstaller::Target> launchTargets;
    QStringList launchIDs;
    // One entry per launch, telling whether the page asked for the sudo rule to be added. It
    // depends on what the check said about sudo, not on the outcome of the launch.
    QList<bool> launchRules;
    QList<QStringList> forgotten;
    QList<KnownPi> remembered;
    QList<KnownPi> knownPis;
    QHash<QString, QString> knownUsers;
    QList<PendingPiInstall> saved;
    int clears = 0;
    QList<QUrl> opened;
    // The pointers turn null when the page deletes a monitor, but the entries stay. The size
    // therefore counts the monitors ever made, which is what the tests compare to prove that none
    // was added.
    QList<QPointer<SSHInstallMonitor>> monitors;
    // Kept like the monitors: a deleted browser leaves a null entry behind, so the size grows with
    // every start of the finder that makes new browsers and does not shrink when the finder stops.
    QList<QPointer<FakeDnsSdSource>> browsers;
    std::shared_ptr<NoResolver> resolver = std::make_shared<NoResolver>();
    ScriptedRemoteShell shell; // the monitors' status runs: none scripted, every run fails

    // The page (with its monitors and their runs) goes before the seams it uses.
    ~Fixture() { page.reset(); }

    // Builds the page's whole outside world from lambdas that record what they were asked and
    // answer from the fields above. They capture the fixture and read those fields when called,
    // not when built, so a test may still change an answer after the page has its services. For
    // the same reason the fixture has to outlive the page.
    PiInstallServices services()
    {
        PiInstallServices s;
        s.preflight = [this](SSHInstaller::Target target, QPointer<QObject>) -> QCoro::Task<Preflight> {
            // The request is recorded before the gate is looked at, so a test can see that a check
            // has begun while its answer is still held back.
            preflightTargets.append(target);
            if (preflightGate.closed)
                co_await qCoro(&preflightGate, &Gate::opened);
            // Answers are used up in order, and an empty list answers with the fit machine. A test
            // that wants a second refusal has to script it again, or its second check would pass.
            co_return preflights.isEmpty() ? fitPi() : preflights.takeFirst();
        };
        s.succeeds = [this](SSHInstaller::Target target, QString script, QPointer<QObject>) -> QCoro::Task<bool> {
            keyTargets.append(target);
            keyScripts.append(script);
            co_return keyScriptSucceeds;
        };
        s.launch = [this](SSHInstaller::Target target, QString id, bool rule,
                          QPointer<QObject>) -> QCoro::Task<SSHInstaller::LaunchOutcome> {
            // All three arguments are noted before the wait, as in the check. The outcome is read
            // only after the gate opens, so a value set while the launch is held still counts.
            launchTargets.append(target);
            launchIDs.append(id);
            launchRules.append(rule);
            if (launchGate.closed)
                co_await qCoro(&launchGate, &Gate::opened);
            co_return launchOutcome;
        };
        s.forgetHostKeys = [this](QStringList hosts) -> QCoro::Task<void> {
            forgotten.append(hosts);
            co_return;
        };
        s.ensureKey = [this]() -> QCoro::Task<std::optional<QString>> { co_return publicKey; };
        s.rememberPi = [this](const KnownPi &pi) { remembered.append(pi); };
        s.savePending = [this](const PendingPiInstall &r) { saved.append(r); };
        s.clearPending = [this] { ++clears; };
        // No value means that nothing is remembered for this host. The page then keeps the user it
        // already has, which is different from being given an empty one.
        s.knownUser = [this](QString host) -> std::optional<QString> {
            return knownUsers.contains(host) ? std::optional(knownUsers.value(host)) : std::nullopt;
        };
        s.knownPis = [this] { return knownPis; };
        // The finder itself is the real one; only its sources are replaced. Without interfaces and
        // with an empty ARP table it gets no addresses from this computer, so the fake browsers
        // are the visible sign of whether it runs.
        s.makeFinder = [this](QObject *parent) {
            PiCandidateFinder::Services fs;
            fs.makeBrowser = [this](QObject *p) {
                auto *b = new FakeDnsSdSource(p);
                browsers.append(b);
                return b;
            };
            fs.interfaces = [] { return QList<LANInterfaceAddress>(); };
            fs.arpTable = [] { return QString(); };
            fs.resolver = resolver;
            auto *finder = new PiCandidateFinder(fs, {}, parent);
            return finder;
        };
        // The monitor is real too, but its shell has no scripted answers. With both intervals at
        // an hour, no repeated run can fall within a test, so the tests look at whether the loop
        // runs and for which host, not at what it reports.
        s.makeMonitor = [this](QObject *parent) {
            SSHInstallMonitor::Services ms;
            ms.shell = &shell;
            SSHInstallMonitor::Timing timing;
            timing.signedOutInterval = std::chrono::hours(1);
            timing.signedInInterval = std::chrono::hours(1);
            auto *monitor = new SSHInstallMonitor(ms, timing, parent);
            monitors.append(monitor);
            return monitor;
        };
        s.openLink = [this](const QUrl &url) { opened.append(url); };
        // A fixed time keeps anything the page works out from "now" independent of the day and the
        // time zone in which the tests run.
        s.clock = [] { return QDateTime(QDate(2026, 12, 16), QTime(12, 0), Qt::UTC); };
        return s;
    }

    // A page at the SSH install stage (resuming `resume` when given), on screen.
    PiInstallModel &open(std::optional<PendingPiInstall> resume = std::nullopt, bool appear = true)
    {
        // The wizard is moved to its SSH stage before the page exists, through the same callbacks
        // the page is handed below. Resuming brings a record along, and the page then begins by
        // watching; picking a Pi begins at the list.
        if (resume)
            wizard.callbacks()->resumePiInstall(*resume);
        else
            wizard.callbacks()->pickPi();
        page = std::make_unique<PiInstallModel>();
        // The services go in before the page appears, because appearing starts the finder or the
        // monitor built from them. The network standing must be there by then as well, since it
        // decides whether anything may start.
        page->setServices(services());
        page->setLocalNetwork(&network);
        page->setCallbacks(wizard.callbacks());
        if (appear)
            page->appear();
        return *page;
    }

    bool browsing() const
    {
        // A browser may have been deleted by its finder, so the pointer is tested before use. One
        // running browser is enough to count the finder as running.
        for (const auto &b : browsers)
            if (b && b->isBrowsing())
                return true;
        return false;
    }

    // Picks a host, types the password and runs the check to its end.
    void signIn(const QString &password = kPassword)
    {
        page->pick(u"pi.local"_s);
        page->setPassword(password);
        page->startCheck();
        // This waits only for the check to end, whatever the result, and the caller then looks at
        // the phase. When the wait fails, the macro returns from this helper alone and the test
        // goes on.
        QTRY_VERIFY(page->phaseValue() != PiInstallPhase::Checking);
    }
};

// Every text the page shows, for checks that the password is in none of them.
QString allTexts(const PiInstallModel &page)
{
    // The texts are joined with line breaks. The password holds none, so a match cannot arise from
    // the end of one text and the start of the next.
    QStringList texts{page.signInProblem(), page.launchProblem(), page.sudoNote(), page.searchStatus(),
                      page.checkingStatus(), page.launchingStatus(), page.preflightProblem(), page.piName(),
                      page.passwordFootnote(), page.host(), page.user()};
    for (const PiInstallFact &fact : page.confirmNotes() + page.whatCorvelWillDo())
        texts.append(fact.text);
    return texts.join(u'\n');
}

// Returns the exit code, a colon and everything printed, with errors merged into the output. "0:"
// therefore means that the script succeeded and said nothing at all.
QString runBash(const QString &home, const QString &script)
{
    QProcess bash;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The script works below the home folder, so HOME points at the test's own folder. Without
    // this it would write into the authorized_keys file of whoever runs the tests.
    env.insert(u"HOME"_s, home);
    bash.setProcessEnvironment(env);
    bash.setProcessChannelMode(QProcess::MergedChannels);
    bash.start(u"/bin/bash"_s, {u"-c"_s, script});
    bash.waitForFinished(10000);
    return QString::number(bash.exitCode()) + u':' + QString::fromUtf8(bash.readAll());
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in "_data" fills the table for the
// slot of the same name, which then runs once per row. Tests that need a page build their own
// Fixture, so none depends on what another left behind or on their order.
class TestPiInstallPage : public QObject
{
    Q_OBJECT

private slots:
    void aFreshPageChoosesWithTheFirstKnownUser_data()
    {
        QTest::addColumn<QList<KnownPi>>("known");
        QTest::addColumn<QString>("user");
        // With nothing remembered the user falls back to "pi", the name the field then starts
        // with.
        QTest::addRow("no known Pis") << QList<KnownPi>() << u"pi"_s;
        KnownPi a;
        a.host = u"a.local"_s;
        a.user = u"ada"_s;
        KnownPi b;
        b.host = u"b.local"_s;
        b.user = u"bob"_s;
        // Both entries differ in user, so the row tells the first from the last: the list a, b has
        // to give "ada".
        QTest::addRow("first entry") << QList<KnownPi>{a, b} << u"ada"_s;
    }
    void aFreshPageChoosesWithTheFirstKnownUser()
    {
        QFETCH(QList<KnownPi>, known);
        QFETCH(QString, user);
        Fixture f;
        f.knownPis = known;
        PiInstallModel &page = f.open();
        QCOMPARE(page.phaseValue(), PiInstallPhase::Choose);
        QCOMPARE(page.host(), QString());
        QCOMPARE(page.user(), user);
        QVERIFY(f.browsing());
        // The monitor exists from the start, even while the user is still choosing. What matters
        // is that its loop stands still until there is an install to watch.
        QVERIFY(!page.monitor()->isLoopRunning());
        QCOMPARE(page.journeyStep(), 1);
    }

    void aResumedPageWatchesOnceTheNetworkIsClear()
    {
        Fixture f;
        // The standing is set before the page opens, so appearing already meets a network that is
        // not clear. The record decides the phase at once; only the monitor's loop has to wait for
        // the standing.
        f.network.setStanding(LocalNetworkAccess::Standing::asking);
        PiInstallModel &page = f.open(pendingRecord());
        QCOMPARE(page.phaseValue(), PiInstallPhase::Watching);
        QCOMPARE(page.host(), u"10.0.0.7"_s);
        QCOMPARE(page.user(), u"ada"_s);
        QCOMPARE(page.pending(), std::optional(pendingRecord()));
        QVERIFY(!page.monitor()->isLoopRunning());
        f.network.setStanding(LocalNetworkAccess::Standing::clear);
        QVERIFY(page.monitor()->isLoopRunning());
        QCOMPARE(page.monitor()->piHost(), std::optional(u"10.0.0.7"_s));
        QVERIFY(!f.browsing()); // the finder is not started while watching
        QCOMPARE(page.journeyStep(), 3);
    }

    void nothingStartsWhileTheNetworkIsNotClear()
    {
        Fixture f;
        f.network.setStanding(LocalNetworkAccess::Standing::unexplained);
        f.open();
        // No browser was even created, not merely an idle one, because browsers are made when the
        // finder starts. The same holds after the move to "asking", which still gives no leave to
        // use the network.
        QVERIFY(f.browsers.isEmpty());
        f.network.setStanding(LocalNetworkAccess::Standing::asking);
        QVERIFY(f.browsers.isEmpty());
        f.network.setStanding(LocalNetworkAccess::Standing::clear);
        QVERIFY(f.browsing());
    }

    // Turning clear after a refusal stops the finder and starts it again; after "asking" it
    // only starts it (here it is browsing already, so nothing changes).
    void theStandingRestartsTheFinder_data()
    {
        QTest::addColumn<LocalNetworkAccess::Standing>("between");
        QTest::addColumn<bool>("restarted");
        QTest::addRow("refused to clear") << LocalNetworkAccess::Standing::refused << true;
        QTest::addRow("asking to clear") << LocalNetworkAccess::Standing::asking << false;
    }
    void theStandingRestartsTheFinder()
    {
        QFETCH(LocalNetworkAccess::Standing, between);
        QFETCH(bool, restarted);
        Fixture f;
        f.open();
        QVERIFY(f.browsing());
        // How many browsers one start makes is the finder's business, so the test counts them
        // instead of fixing a number. If a start makes two, the refused row expects four at the
        // end and the asking row still two.
        const int firstBrowsers = f.browsers.size();
        f.network.setStanding(between);
        // Losing the clear standing must not create browsers. The new ones may come only with the
        // return to clear.
        QCOMPARE(f.browsers.size(), firstBrowsers);
        f.network.setStanding(LocalNetworkAccess::Standing::clear);
        QVERIFY(f.browsing());
        QCOMPARE(f.browsers.size(), restarted ? 2 * firstBrowsers : firstBrowsers);
    }

    // Every answer of the check, and where it leaves the page.
    void checkOutcomes_data()
    {
        // The first three columns set the scene and the others give the expected page. The tables
        // are read by column name, so the order of values in a row has to follow the order of
        // these calls exactly; four neighbouring bools would swap without any complaint from the
        // compiler.
        QTest::addColumn<Preflight>("answer");
        QTest::addColumn<bool>("keyWorks");
        QTest::addColumn<bool>("hasKey");
        QTest::addColumn<PiInstallPhase::Phase>("phase");
        QTest::addColumn<QString>("problem");
        QTest::addColumn<bool>("passwordRequired");
        QTest::addColumn<bool>("hostKeyChanged");
        QTest::addColumn<bool>("usesKey");
        QTest::addColumn<bool>("remembered");

        QTest::addRow("fit, key authorised") << fitPi() << true << true << PiInstallPhase::Confirm << QString() << false
                                             << false << true << true;
        // Failing to install the key does not hold the user back: the page still reaches confirm
        // and the machine is still remembered, only without the key. The next row gives the same
        // result for a computer that has no key, where the script is not run at all.
        QTest::addRow("fit, key script fails") << fitPi() << false << true << PiInstallPhase::Confirm << QString()
                                               << false << false << false << true;
        QTest::addRow("fit, no key here") << fitPi() << true << false << PiInstallPhase::Confirm << QString() << false
                                          << false << false << true;
        QTest::addRow("sign-in refused") << refused(Refusal::SignIn, u"Wrong password."_s) << true << true
                                         << PiInstallPhase::SignIn << u"Wrong password."_s << false << false << false
                                         << false;
        QTest::addRow("host key changed") << refused(Refusal::SignIn, u"Key changed."_s, true) << true << true
                                          << PiInstallPhase::SignIn << u"Key changed."_s << false << true << false
                                          << false;
        // This is the only refusal in the table that marks the password as required. The sign-in
        // itself worked, but the install needs sudo, and sudo on this machine asks for a password.
        QTest::addRow("needs password") << refused(Refusal::NeedsPassword, u"Needs sudo."_s) << true << true
                                        << PiInstallPhase::SignIn << u"Needs sudo."_s << true << false << false
                                        << false;
        // The sign-in problem stays empty for a blocked machine although the answer carries a
        // sentence. That sentence belongs to the blocked panel and is read through
        // preflightProblem instead.
        QTest::addRow("no internet") << refused(Refusal::NoInternet, u"Offline."_s) << true << true
                                     << PiInstallPhase::Blocked << QString() << false << false << false << false;
        QTest::addRow("unsupported") << refused(Refusal::UnsupportedMachine, u"32-bit."_s) << true << true
                                     << PiInstallPhase::Blocked << QString() << false << false << false << false;
        // An answer with a problem but no refusal. It must not be taken for a fit machine just
        // because the refusal is missing, so the page returns to sign-in and shows the problem
        // there.
        Preflight noSSH;
        noSSH.problem = u"/usr/bin/ssh was not found on this computer."_s;
        QTest::addRow("no ssh here") << noSSH << true << true << PiInstallPhase::SignIn << *noSSH.problem << false
                                     << false << false << false;
    }
    void checkOutcomes()
    {
        QFETCH(Preflight, answer);
        QFETCH(bool, keyWorks);
        QFETCH(bool, hasKey);
        QFETCH(PiInstallPhase::Phase, phase);
        QFETCH(QString, problem);
        QFETCH(bool, passwordRequired);
        QFETCH(bool, hostKeyChanged);
        QFETCH(bool, usesKey);
        QFETCH(bool, remembered);
        Fixture f;
        f.preflights = {answer};
        f.keyScriptSucceeds = keyWorks;
        if (!hasKey)
            f.publicKey.reset();
        PiInstallModel &page = f.open();
        f.signIn();
        QCOMPARE(page.phaseValue(), phase);
        QCOMPARE(page.signInProblem(), problem);
        QCOMPARE(page.passwordRequired(), passwordRequired);
        QCOMPARE(page.hostKeyChanged(), hostKeyChanged);
        QCOMPARE(page.usesCorvelKey(), usesKey);
        QCOMPARE(f.remembered.size(), remembered ? 1 : 0);
        // The key script runs once, and only after a passed check on a computer that has a key.
        // For a refused machine nothing may be written to it.
        QCOMPARE(f.keyScripts.size(), remembered && hasKey ? 1 : 0);
        // A check changes nothing that would have to be resumed later. The pending record is saved
        // by a successful launch alone.
        QVERIFY(f.saved.isEmpty());
        QVERIFY(page.hasPassword()); // a check keeps the password
        QCOMPARE(f.preflightTargets.first().password, kPassword);
        if (remembered) {
            QCOMPARE(f.remembered.first().host, u"pi.local"_s);
            QCOMPARE(f.remembered.first().hostname, std::optional(u"kitchenpi"_s));
            QCOMPARE(f.remembered.first().usesCorvelKey, usesKey);
            // Reading with value(0) gives an empty target when no key script ran, so the row
            // without a key compares two empty passwords instead of reading past the end of the
            // list.
            QCOMPARE(f.keyTargets.value(0).password, hasKey ? kPassword : QString());
        }
        QVERIFY(!allTexts(page).contains(kPassword));
    }

    // A preflight answer that comes back after the page left "checking" changes nothing.
    void aLateAnswerIsDropped()
    {
        Fixture f;
        PiInstallModel &page = f.open();
        page.pick(u"pi.local"_s);
        QCOMPARE(page.phaseValue(), PiInstallPhase::SignIn);
        // The phase is no longer "checking" when the answer arrives.
        awaitTask(PiInstallModel::checkPi(f.page.get(), page.signInTarget()));
        QCOMPARE(page.phaseValue(), PiInstallPhase::SignIn);
        // checkPi was called directly, without startCheck, so the page never entered "checking".
        // The answer was the fit machine, which would otherwise have moved the page to confirm and
        // remembered it.
        QVERIFY(!page.preflight());
        QVERIFY(f.remembered.isEmpty());

        // The page goes while the check runs: the answer touches nothing.
        f.preflightGate.closed = true;
        page.startCheck();
        QCOMPARE(page.phaseValue(), PiInstallPhase::Checking);
        QVERIFY(!page.backEnabled());
        // The page leaves the screen while the answer is held, but the object is still alive. This
        // shows that disappearing alone is enough to make the answer void.
        page.disappear();
        f.preflightGate.open();
        // The direct call above was the first request and startCheck made the second, so two is
        // the full count.
        QTRY_COMPARE(f.preflightTargets.size(), 2);
        // The checks that follow prove that something did not happen, so the resumed run must
        // first get its chance to do it. Without this they could pass simply because they came too
        // early.
        QCoreApplication::processEvents();
        QVERIFY(!page.preflight());
        QVERIFY(f.remembered.isEmpty());
        QVERIFY(f.keyScripts.isEmpty());
        f.page.reset();
    }

    // Every end of the launch, and what it leaves behind.
    void launchOutcomes_data()
    {
        QTest::addColumn<bool>("passwordlessSudo");
        QTest::addColumn<SSHInstaller::LaunchOutcome>("outcome");
        QTest::addColumn<PiInstallPhase::Phase>("phase");
        QTest::addColumn<bool>("ruleAsked");
        QTest::addColumn<bool>("sudoNote");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<bool>("passwordKept");

        QTest::addRow("launched, rule added") << false << SSHInstaller::LaunchOutcome{true, true, {}, false}
                                              << PiInstallPhase::Watching << true << false << true << false;
        // The rule was asked for and not added, so the install runs but the user gets a note about
        // sudo. In the next row it is not added either, yet there is no note, because sudo was
        // free already and nobody asked for the rule.
        QTest::addRow("launched, rule refused") << false << SSHInstaller::LaunchOutcome{true, false, {}, false}
                                                << PiInstallPhase::Watching << true << true << true << false;
        QTest::addRow("launched, sudo already free") << true << SSHInstaller::LaunchOutcome{true, false, {}, false}
                                                     << PiInstallPhase::Watching << false << false << true << false;
        // A failed launch returns to confirm and keeps the password, so the user can try again
        // without typing it. Nothing is saved, since there is no install to come back to.
        QTest::addRow("not launched") << false
                                      << SSHInstaller::LaunchOutcome{false, false, u"Could not start."_s, true}
                                      << PiInstallPhase::Confirm << true << false << false << true;
    }
    void launchOutcomes()
    {
        QFETCH(bool, passwordlessSudo);
        QFETCH(SSHInstaller::LaunchOutcome, outcome);
        QFETCH(PiInstallPhase::Phase, phase);
        QFETCH(bool, ruleAsked);
        QFETCH(bool, sudoNote);
        QFETCH(bool, saved);
        QFETCH(bool, passwordKept);
        Fixture f;
        Preflight p = fitPi();
        p.passwordlessSudo = passwordlessSudo;
        f.preflights = {p};
        f.launchOutcome = outcome;
        PiInstallModel &page = f.open();
        // Set before the host is picked. Nothing is remembered for that host, so picking leaves
        // the user alone, and " ada\t" has to arrive as "ada" in the target, in the record and in
        // the note.
        page.setUser(u" ada\t"_s);
        f.signIn();
        QCOMPARE(page.phaseValue(), PiInstallPhase::Confirm);
        // Remembered before the launch, to tell afterwards whether the page went on with this
        // monitor or made another.
        SSHInstallMonitor *before = page.monitor();
        QSignalSpy passwordCleared(&page, &PiInstallModel::passwordCleared);
        page.install();
        QTRY_COMPARE(page.phaseValue(), phase);

        QCOMPARE(f.launchRules, QList<bool>{ruleAsked});
        QCOMPARE(f.launchTargets.first().password, kPassword);
        QCOMPARE(f.launchTargets.first().user, u"ada"_s);
        const QString id = f.launchIDs.first();
        // The id is made by the page and handed to the launch. It has to be upper case and pass
        // the installer's own test, and further down the saved record must hold this very id, or a
        // resumed watch would look for another install.
        QCOMPARE(id, id.toUpper());
        QVERIFY(SSHInstaller::isInstallID(id));
        QCOMPARE(page.sudoNote().isEmpty(), !sudoNote);
        if (sudoNote)
            QVERIFY(page.sudoNote().contains(u"“ada”"_s));
        QCOMPARE(f.saved.size(), saved ? 1 : 0);
        QCOMPARE(page.hasPassword(), passwordKept);
        // The signal has to go out exactly when the password is dropped, so an empty spy and a
        // kept password must agree in every row.
        QCOMPARE(passwordCleared.isEmpty(), passwordKept);
        if (saved) {
            const PendingPiInstall &r = f.saved.first();
            QCOMPARE(r.host, u"pi.local"_s);
            QCOMPARE(r.user, u"ada"_s);
            QCOMPARE(r.installID, id);
            QCOMPARE(r.board, p.model);
            QCOMPARE(r.hostName, p.hostName);
            QCOMPARE(page.pending(), std::optional(r));
            // A fresh monitor watches the new install.
            QVERIFY(page.monitor() != before);
            QVERIFY(page.monitor()->isLoopRunning());
            QCOMPARE(page.monitor()->piHost(), std::optional(u"pi.local"_s));
            // The check had authorised the key, so this was true before the launch. It is reset
            // together with the password once the page turns to watching.
            QVERIFY(!page.usesCorvelKey());
        } else {
            QCOMPARE(page.launchProblem(), u"Could not start."_s);
            QVERIFY(page.hostKeyChanged());
            // A failed launch neither replaces the monitor nor starts it, so nothing polls a
            // machine on which no install is running.
            QVERIFY(page.monitor() == before);
            QVERIFY(!page.monitor()->isLoopRunning());
        }
        QVERIFY(!allTexts(page).contains(kPassword));
    }

    // A launch that ends after the page went keeps the record but starts nothing.
    void aLaunchEndingAfterThePageWentSavesButDoesNotWatch()
    {
        Fixture f;
        PiInstallModel &page = f.open();
        f.signIn();
        f.launchGate.closed = true;
        page.install();
        QCOMPARE(page.phaseValue(), PiInstallPhase::Launching);
        QVERIFY(!page.backEnabled());
        // Taken while the launch is held, so any monitor made after this point would show up as a
        // higher count.
        const int monitorsMade = f.monitors.size();
        page.disappear();
        f.page.reset();
        // The page is destroyed by now, so its reference above must not be used any more; only the
        // fixture is. The launch still reports success, and the record has to be saved because the
        // install then runs on the Pi whether or not a page is there to watch it.
        f.launchGate.open();
        QTRY_COMPARE(f.saved.size(), 1);
        QCOMPARE(f.monitors.size(), monitorsMade);
    }

    void pickTrimsAndForgetsWhatBelongedToAnotherMachine()
    {
        Fixture f;
        f.knownUsers.insert(u"pi.local"_s, u"remembered"_s);
        PiInstallModel &page = f.open();
        page.pick(u" \tpi.local \t"_s);
        QCOMPARE(page.host(), u"pi.local"_s);
        QCOMPARE(page.user(), u"remembered"_s);
        QCOMPARE(page.phaseValue(), PiInstallPhase::SignIn);
        // Leaving the list stops the finder, and the return to the list further down starts it
        // again.
        QVERIFY(!f.browsing());

        f.preflights = {refused(Refusal::NeedsPassword, u"Needs sudo."_s)};
        page.setPassword(kPassword);
        page.startCheck();
        QTRY_COMPARE(page.phaseValue(), PiInstallPhase::SignIn);
        QVERIFY(page.passwordRequired());
        QVERIFY(page.hasPassword());

        // Back to the list and the same machine again: the password stays for it... only
        // until the list is left for another machine.
        page.chooseAnotherPi();
        // Going back this way drops the password and the "required" mark at once, since the next
        // choice may be a different machine.
        QCOMPARE(page.phaseValue(), PiInstallPhase::Choose);
        QVERIFY(!page.hasPassword());
        QVERIFY(!page.passwordRequired());
        QVERIFY(f.browsing());

        page.pick(u"pi.local"_s);
        page.setPassword(kPassword);
        page.goBack(); // Back from sign-in returns to the list
        QCOMPARE(page.phaseValue(), PiInstallPhase::Choose);
        // The password typed for pi.local must not be offered to another machine, so it has to be
        // gone once the other host is picked.
        page.pick(u"other.local\n"_s);
        QCOMPARE(page.host(), u"other.local\n"_s); // line breaks are not trimmed
        QVERIFY(!page.hasPassword());
        QCOMPARE(page.user(), u"remembered"_s); // no user for that host: kept
    }

    void thePasswordGoesWithThePage()
    {
        Fixture f;
        PiInstallModel &page = f.open();
        f.signIn();
        QVERIFY(page.hasPassword());
        page.disappear();
        QVERIFY(!page.hasPassword());
        // The successful check had set this. It is cleared with the password, so a page that left
        // the screen keeps nothing of the sign-in.
        QVERIFY(!page.usesCorvelKey());
    }

    void theSignInTarget_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("wantHost");
        QTest::addColumn<QString>("wantUser");
        QTest::addColumn<QString>("wantPassword");
        QTest::addRow("trimmed") << u" \tpi.local\t "_s << u"\tada "_s << u"pw"_s << u"pi.local"_s << u"ada"_s
                                 << u"pw"_s;
        QTest::addRow("no password") << u"pi"_s << u"pi"_s << QString() << u"pi"_s << u"pi"_s << QString();
        // Only a truly empty password counts as none. Two spaces stay two spaces, because trimming
        // would turn a valid password into a different one.
        QTest::addRow("spaces are a password") << u"pi"_s << u"pi"_s << u"  "_s << u"pi"_s << u"pi"_s << u"  "_s;
        QTest::addRow("line breaks stay") << u"pi\n"_s << u"pi"_s << u" a "_s << u"pi\n"_s << u"pi"_s << u" a "_s;
    }
    void theSignInTarget()
    {
        QFETCH(QString, host);
        QFETCH(QString, user);
        QFETCH(QString, password);
        const SSHInstaller::Target t = PiInstallRules::signInTarget(host, user, password);
        // QTEST compares with the value that the current row holds in the named column, so a wrong
        // name is found only when the test runs.
        QTEST(t.host, "wantHost");
        QTEST(t.user, "wantUser");
        QTEST(t.password, "wantPassword");
        // The target for signing in carries no radio. The adapter is added for the launch, and
        // only if the user turned Zigbee on.
        QVERIFY(t.zigbeeAdapter.isEmpty());
    }

    // A typed address that is not a host name never becomes an ssh option: the real check
    // refuses it with the sign-in sentence.
    void aBadAddressGetsTheSignInSentence()
    {
        const Preflight answer = awaitTask(SSHInstaller::preflight(PiInstallRules::signInTarget(u"-oProxyCommand=x"_s, u"pi"_s, {})));
        // The refusal is checked as well as the sentence, because an answer with a problem and no
        // refusal would also lead back to sign-in, for instance when ssh itself is not found.
        QCOMPARE(answer.refusal, std::optional(Refusal::SignIn));
        QVERIFY(answer.problem && !answer.problem->isEmpty());
    }

    // The key script in real bash: owner-only files, the key once, a commented or restricted
    // entry not taken for it, a quote inside the key kept.
    void theKeyScriptAddsTheExactLineOnce_data()
    {
        // "KEY" in a row is replaced by the real key when the file is written. Each row expects
        // one line that equals the key exactly, whatever else the file holds.
        QTest::addColumn<QString>("existing");
        QTest::addColumn<int>("keyLines");
        QTest::addRow("no file") << QString() << 1;
        QTest::addRow("already there") << u"KEY\n"_s << 1;
        QTest::addRow("commented out") << u"# KEY\n"_s << 1;
        // This line contains the whole key but limits it to one address. A script that searched
        // for the key as part of a line would stop here and leave this computer unable to sign in,
        // so it has to compare whole lines.
        QTest::addRow("restricted") << u"from=\"10.0.0.1\" KEY\n"_s << 1;
    }
    void theKeyScriptAddsTheExactLineOnce()
    {
        QFETCH(QString, existing);
        QFETCH(int, keyLines);
        // The single quote would end a plainly quoted string, while $HOME and the backticks would
        // be expanded if the quoting were double. The key comes through unchanged only when the
        // script quotes all of them properly.
        const QString key = u"ssh-ed25519 AAAAC3Nza it's \"corvel\" $HOME `x`"_s;
        const QString script = PiInstallRules::keyScript(key);
        // (A key holding "$" or backticks is not lint-clean by design: it is quoted, not expanded.)
        QCOMPARE(shellcheckProblems(PiInstallRules::keyScript(u"ssh-ed25519 AAAAC3Nza it's corvel"_s), u"sh"_s),
                 QString());
        QTemporaryDir home;
        if (!existing.isEmpty()) {
            QDir(home.path()).mkpath(u".ssh"_s);
            QFile file(home.filePath(u".ssh/authorized_keys"_s));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QString(existing).replace(u"KEY"_s, key).toUtf8());
        }
        QCOMPARE(runBash(home.path(), script), u"0:"_s);
        QCOMPARE(runBash(home.path(), script), u"0:"_s); // twice: still once
        QFile file(home.filePath(u".ssh/authorized_keys"_s));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The break after the last line would give an empty entry, which is skipped. The count
        // then compares whole lines, so the commented and the restricted entries do not add to it.
        const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.count(key), keyLines);
        // Only the row without a file is checked for permissions. In the others the test created
        // the folder and the file itself, so their permissions need not come from the script.
        if (existing.isEmpty()) {
            // All rights of the group and of others, without the owner's. Modes 0700 and 0600
            // leave nothing under this mask, while 0644 would leave the two read bits and fail.
            const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
                | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
            QCOMPARE(QFileInfo(home.filePath(u".ssh"_s)).permissions() & others, QFileDevice::Permissions());
            QCOMPARE(file.permissions() & others, QFileDevice::Permissions());
        }
    }

    void installPassesTheChosenRadio_data()
    {
        QTest::addColumn<QList<SerialDevice>>("devices");
        QTest::addColumn<bool>("enable");
        QTest::addColumn<QString>("adapter");
        QTest::addColumn<bool>("choice");
        const QList<SerialDevice> one{radio(u"/dev/ttyUSB0"_s)};
        QTest::addRow("one radio, on") << one << true << u"/dev/ttyUSB0"_s << true;
        QTest::addRow("one radio, off") << one << false << QString() << true;
        // Zigbee is turned on here although there is no radio. The launch still gets an empty
        // adapter, because there is no path to pass.
        QTest::addRow("no radio") << QList<SerialDevice>() << true << QString() << false;
    }
    void installPassesTheChosenRadio()
    {
        QFETCH(QList<SerialDevice>, devices);
        QFETCH(bool, enable);
        QFETCH(bool, choice);
        Fixture f;
        Preflight p = fitPi();
        p.serialDevices = devices;
        f.preflights = {p};
        PiInstallModel &page = f.open();
        f.signIn();
        QCOMPARE(page.showsZigbeeChoice(), choice);
        // The choice starts switched off, so a radio the page could not identify is used only
        // after the user says so.
        QVERIFY(!page.enableZigbee());
        // The page names the first radio whether or not it is enabled. The switch decides only
        // what the launch is given, which is why the "off" row sees the path here and an empty
        // adapter below.
        QCOMPARE(page.zigbeeAdapter(), devices.isEmpty() ? QString() : devices.first().path);
        page.setEnableZigbee(enable);
        page.install();
        QTRY_COMPARE(f.launchTargets.size(), 1);
        QTEST(f.launchTargets.first().zigbeeAdapter, "adapter");
    }

    void forgettingKeysChecksAgain()
    {
        Fixture f;
        // The first answer stops at the changed key and the second lets the repeated check pass,
        // so reaching confirm proves that a second check really ran.
        f.preflights = {refused(Refusal::SignIn, u"Key changed."_s, true), fitPi()};
        PiInstallModel &page = f.open();
        f.signIn();
        QVERIFY(page.hostKeyChanged());
        page.forgetHostKeysAndRetry();
        QTRY_COMPARE(page.phaseValue(), PiInstallPhase::Confirm);
        // Only the picked name is forgotten, because no candidate was found that could add other
        // names for the same machine.
        QCOMPARE(f.forgotten, QList<QStringList>{{u"pi.local"_s}});
        QVERIFY(!page.hostKeyChanged());
        QCOMPARE(f.preflightTargets.size(), 2);
        // The retry uses the password from the first attempt. Forgetting the keys does not make
        // the user type it again.
        QCOMPARE(f.preflightTargets.last().password, kPassword);
    }

    void hostsToForget()
    {
        PiCandidate byName;
        byName.host = u"10.0.0.9"_s;
        byName.displayName = u"kitchenpi"_s;
        PiCandidate other;
        other.host = u"10.0.0.10"_s;
        other.displayName = u"garage"_s;
        QCOMPARE(PiInstallRules::hostsToForget(u" kitchenpi "_s, {byName, other}),
                 (QStringList{u"kitchenpi"_s, u"10.0.0.9"_s, u"kitchenpi.local"_s}));
        QCOMPARE(PiInstallRules::hostsToForget(u"10.0.0.9"_s, {byName}),
                 (QStringList{u"10.0.0.9"_s, u"kitchenpi"_s, u"kitchenpi.local"_s}));
        // A host that matches no candidate is forgotten under its own name only, so no other
        // machine's key is lost.
        QCOMPARE(PiInstallRules::hostsToForget(u"nas"_s, {byName}), QStringList{u"nas"_s});
    }

    // "Sign in again", a new check and a new launch: the new install gets a new monitor.
    void signingInAgainStartsAFreshWatch()
    {
        Fixture f;
        PiInstallModel &page = f.open();
        f.signIn();
        page.install();
        QTRY_COMPARE(page.phaseValue(), PiInstallPhase::Watching);
        // A guarded pointer, so the test can see the monitor being deleted later on instead of
        // reading freed memory.
        QPointer<SSHInstallMonitor> first = page.monitor();
        page.signInAgain();
        QCOMPARE(page.phaseValue(), PiInstallPhase::SignIn);
        // Signing in again stops the old monitor at once, although it is replaced only by the next
        // launch.
        QVERIFY(!first->isLoopRunning());
        QVERIFY(page.launchProblem().isEmpty());
        // The password has to be set again, because the first launch dropped it.
        page.setPassword(kPassword);
        page.startCheck();
        QTRY_COMPARE(page.phaseValue(), PiInstallPhase::Confirm);
        page.install();
        QTRY_COMPARE(page.phaseValue(), PiInstallPhase::Watching);
        QVERIFY(page.monitor() != first.data());
        QTRY_VERIFY(!first); // the old monitor is gone
        QCOMPARE(f.saved.size(), 2);
        // The second launch gets its own id. With a shared one, the new watch could not be told
        // from the old install.
        QVERIFY(f.saved.at(0).installID != f.saved.at(1).installID);
    }

    // Every case sits in its own block with a new fixture, since each hand-over moves the wizard
    // away from the SSH stage and the next one has to start there again.
    void theHandOvers()
    {
        {
            Fixture f;
            PiInstallModel &page = f.open(pendingRecord());
            page.claimHub(u"10.0.0.7"_s, u"123-456"_s);
            QCOMPARE(f.wizard.stage(), WizardStage::claim(u"10.0.0.7"_s, 8420, u"123-456"_s, SetupJourney::Ssh));
            QCOMPARE(f.clears, 0); // the record stays until the claim succeeds
        }
        {
            Fixture f;
            PiInstallModel &page = f.open(pendingRecord());
            page.claimHub(u"10.0.0.7"_s, QString());
            // An empty code is passed on as no code at all, so the claim stage can tell "not
            // known" from a code that was read.
            QCOMPARE(f.wizard.stage(), WizardStage::claim(u"10.0.0.7"_s, 8420, std::nullopt, SetupJourney::Ssh));
        }
        {
            Fixture f;
            PiInstallModel &page = f.open(pendingRecord());
            page.stopWatching();
            // Stopping gives the install up, so its record is cleared and the wizard will not
            // offer to resume it. Going back, in the next block, leads to the same stage but keeps
            // the record.
            QCOMPARE(f.clears, 1);
            QCOMPARE(f.wizard.stage(), WizardStage::chooseTarget());
        }
        {
            Fixture f;
            PiInstallModel &page = f.open(pendingRecord());
            page.goBack(); // "Come back later"
            QCOMPARE(f.clears, 0);
            QCOMPARE(f.wizard.stage(), WizardStage::chooseTarget());
        }
    }

    // The watching side reads the page by property name and asks for its transitions.
    void theWatchingSideIsWiredToThePage()
    {
        // The properties are looked up by name at run time, so renaming one on the page would
        // still compile. This returns the names that were not found, and the list has to be empty.
        QCOMPARE(PiInstallWatchModel::missingPageProperties(PiInstallModel::staticMetaObject), QStringList());
        Fixture f;
        PiInstallModel &page = f.open(pendingRecord());
        QVERIFY(page.watch());
        QCOMPARE(page.watch()->monitor(), page.monitor());
        // The signals are sent by hand in place of the watching side's own controls, which tests
        // the connections to the page and not what triggers them.
        emit page.watch()->signInAgainRequested();
        QCOMPARE(page.phaseValue(), PiInstallPhase::SignIn);
        QVERIFY(!page.monitor()->isLoopRunning());
        emit page.watch()->backRequested(); // Back from sign-in: the list
        QCOMPARE(page.phaseValue(), PiInstallPhase::Choose);
        emit page.watch()->backRequested(); // Back from the list: the picker
        QCOMPARE(f.wizard.stage(), WizardStage::chooseTarget());

        // The wizard of the first fixture has already moved on, so the claim and the stop requests
        // each get a page that is still watching.
        Fixture g;
        PiInstallModel &watched = g.open(pendingRecord());
        emit watched.watch()->claimRequested(u"10.0.0.7"_s, u"1234"_s);
        QCOMPARE(g.wizard.stage(), WizardStage::claim(u"10.0.0.7"_s, 8420, u"1234"_s, SetupJourney::Ssh));

        Fixture h;
        PiInstallModel &stopped = h.open(pendingRecord());
        emit stopped.watch()->stopRequested();
        QCOMPARE(h.clears, 1);
        QCOMPARE(h.wizard.stage(), WizardStage::chooseTarget());
    }

    // Handed-in services: before the page appears it builds its finder and monitor from their
    // struct and follows their standing; once shown it keeps the workers it runs and follows
    // only the shared objects of services handed in later.
    void theHandedInServices()
    {
        Fixture f;
        WizardServices::Pages pages;
        pages.piInstall = f.services();
        KnownPi known;
        known.host = u"a.local"_s;
        known.user = u"ada"_s;
        // Set after the services were built and still in time: the lambda reads the fixture's list
        // when the page asks for it, which happens only once the services are handed over.
        f.knownPis = {known};
        // The shared objects come first, with the network standing as the third. The other two are
        // left null, as this test needs only the standing.
        WizardServices services({nullptr, nullptr, &f.network}, pages);
        f.wizard.callbacks()->pickPi();
        f.page = std::make_unique<PiInstallModel>();
        f.page->setWizardServices(&services);
        f.page->setCallbacks(f.wizard.callbacks());
        QCOMPARE(f.page->wizardServices(), &services);
        QCOMPARE(f.page->localNetwork(), &f.network);
        // The monitor is made as soon as the services arrive, before the page appears, and there
        // must be exactly one.
        QCOMPARE(f.monitors.size(), 1);
        QCOMPARE(f.page->monitor(), f.monitors.first().data());
        QCOMPARE(f.page->user(), u"ada"_s);
        f.page->appear();
        QVERIFY(f.browsing());

        FakeLocalNetworkAccess refused;
        refused.setStanding(LocalNetworkAccess::Standing::refused);
        WizardServices later({nullptr, nullptr, &refused}, pages);
        f.page->setWizardServices(&later);
        // The later services carry the same page struct, so a page that rebuilt its workers would
        // raise this count to two. Replacing them while shown would break off a search or a watch
        // that is under way.
        QCOMPARE(f.monitors.size(), 1);
        QCOMPARE(f.page->monitor(), f.monitors.first().data());
        QCOMPARE(f.page->localNetwork(), &refused);
        QVERIFY(!f.page->standingClear());
        // The page goes here by hand because the later services and their network object are
        // declared after the fixture and so are destroyed before it. Left to the fixture, the page
        // would outlive the objects it follows.
        f.page.reset();
    }

    void theImagerLinkOnlyForAnUnsupportedMachine_data()
    {
        QTest::addColumn<Refusal>("refusal");
        QTest::addColumn<bool>("offers");
        QTest::addColumn<QString>("icon");
        QTest::addRow("no internet") << Refusal::NoInternet << false << u"wifi.exclamationmark"_s;
        QTest::addRow("unsupported") << Refusal::UnsupportedMachine << true << u"cpu"_s;
    }
    void theImagerLinkOnlyForAnUnsupportedMachine()
    {
        QFETCH(Refusal, refusal);
        QFETCH(bool, offers);
        Fixture f;
        f.preflights = {refused(refusal, u"Why."_s)};
        PiInstallModel &page = f.open();
        f.signIn();
        QCOMPARE(page.phaseValue(), PiInstallPhase::Blocked);
        QCOMPARE(page.offersImager(), offers);
        QTEST(page.blockedPanel().icon, "icon");
        QCOMPARE(page.preflightProblem(), u"Why."_s);
        // Called for both refusals, even where the link is not offered. The page itself has to
        // ignore the call then, and not rely on the button being hidden.
        page.openImagerDownload();
        QCOMPARE(f.opened.size(), offers ? 1 : 0);
        // "Check again" checks; "Choose another Pi" returns to the list.
        f.preflights = {refused(refusal, u"Why."_s)};
        page.startCheck();
        // The count is awaited before the phase, since the page was blocked before this check as
        // well and the phase alone would not prove that a new one ran.
        QTRY_COMPARE(f.preflightTargets.size(), 2);
        QTRY_COMPARE(page.phaseValue(), PiInstallPhase::Blocked);
        page.chooseAnotherPi();
        QCOMPARE(page.phaseValue(), PiInstallPhase::Choose);
        QVERIFY(!page.preflight());
    }

    void candidateRows_data()
    {
        // The enums are compared as plain numbers here. The states are 0 for a machine without a
        // hub, 1 for a hub that nobody owns, 2 for one of the user's own and 3 for one that
        // belongs to someone else.
        QTest::addColumn<PiCandidate>("candidate");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<int>("color");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QString>("detail");
        PiCandidate pi;
        pi.host = u"10.0.0.9"_s;
        pi.displayName = u"kitchenpi"_s;
        pi.evidence = PiCandidate::Evidence::raspberryPiHardware | PiCandidate::Evidence::sshOpen;
        QTest::addRow("a Pi") << pi << 0 << u"cpu"_s << int(PiCandidateIconColor::Accent) << QString()
                              << u"10.0.0.9 · "_s + pi.statusLine();
        // It differs from the Pi only in the missing hardware evidence. The row stays the same
        // kind with the same icon, and only the colour is weaker.
        PiCandidate linux = pi;
        linux.evidence = PiCandidate::Evidence::sshOpen;
        QTest::addRow("plain Linux") << linux << 0 << u"cpu"_s << int(PiCandidateIconColor::Secondary) << QString()
                                     << u"10.0.0.9 · "_s + linux.statusLine();
        PiCandidate unclaimed = pi;
        unclaimed.hub = PiCandidate::HubPresence{u"hub-1"_s, u"Home"_s, false};
        QTest::addRow("unclaimed hub") << unclaimed << 1 << u"checkmark.seal"_s << int(PiCandidateIconColor::Accent)
                                       << u"Ready to claim"_s
                                       << u"10.0.0.9 · A hub is running here and nobody owns it yet"_s;
        // This hub has an owner, just like the last one, but its id is among the saved ones. That
        // has to be looked at first, or the user's own hub would be shown as someone else's.
        PiCandidate saved = pi;
        saved.hub = PiCandidate::HubPresence{u"saved-1"_s, u"Home"_s, true};
        QTest::addRow("saved, even when claimed")
            << saved << 2 << u"checkmark.seal.fill"_s << int(PiCandidateIconColor::Positive) << u"In My Hubs"_s
            << u"10.0.0.9 · “Home” is yours already — open it to manage it"_s;
        // The hub reports no name, so the text falls back to "A hub" where the name would stand.
        PiCandidate owned = pi;
        owned.hub = PiCandidate::HubPresence{u"hub-2"_s, QString(), true};
        QTest::addRow("someone else's") << owned << 3 << u"lock"_s << int(PiCandidateIconColor::Tertiary)
                                        << u"Has an owner"_s
                                        << u"10.0.0.9 · “A hub” is set up here and belongs to someone else"_s;
    }
    void candidateRows()
    {
        QFETCH(PiCandidate, candidate);
        const PiCandidateRow row = PiInstallRules::candidateRow(candidate, {u"saved-1"_s});
        QTEST(row.state, "state");
        QTEST(row.icon, "icon");
        QTEST(row.iconColor, "color");
        QTEST(row.badge, "badge");
        QTEST(row.detail, "detail");
        // Every state leaves the user something to do except a hub owned by someone else.
        QCOMPARE(row.hasAction(), row.state != 3);
    }

    void theChoosePanelFollowsTheCount_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("searching");
        QTest::addColumn<double>("progress");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("tone");
        QTest::addColumn<QString>("status");
        QTest::addRow("none, asking") << 0 << true << 0.0 << u"Looking for your Raspberry Pi"_s
                                      << int(FocusTone::Waiting) << u"Asking the network what's out there…"_s;
        // Any progress above zero switches the text from asking to scanning; at 0.0 the search has
        // begun but no scan is under way. Once the search is over with nothing found, the progress
        // no longer matters.
        QTest::addRow("none, scanning") << 0 << true << 0.3 << u"Looking for your Raspberry Pi"_s
                                        << int(FocusTone::Waiting) << u"Scanning your network…"_s;
        QTest::addRow("none, done") << 0 << false << 0.0 << u"Looking for your Raspberry Pi"_s
                                    << int(FocusTone::Waiting) << u"Nothing answered on this network"_s;
        // A single machine is asked about instead of offered as a choice, and its status uses the
        // singular form. From two on, the title and the plural change together.
        QTest::addRow("one") << 1 << false << 0.0 << u"Is this your Pi?"_s << int(FocusTone::Action)
                             << u"1 machine found"_s;
        QTest::addRow("two") << 2 << false << 0.0 << u"Choose your Raspberry Pi"_s << int(FocusTone::Action)
                             << u"2 machines found"_s;
    }
    void theChoosePanelFollowsTheCount()
    {
        QFETCH(int, count);
        QFETCH(bool, searching);
        QFETCH(double, progress);
        QTEST(PiInstallRules::choosePanel(count).title, "title");
        QTEST(PiInstallRules::choosePanel(count).tone, "tone");
        QTEST(PiInstallRules::searchStatus(searching, progress, count), "status");
    }

    void confirmFacts_data()
    {
        QTest::addColumn<qint64>("memory");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("passwordlessSudo");
        QTest::addColumn<QStringList>("icons");
        // Zero stands for an unknown size, not for a small one, so it gives no memory note. The
        // desktop note stays away too, although the machine starts a desktop.
        QTest::addRow("memory unknown") << qint64(0) << u"graphical.target"_s << true << QStringList();
        QTest::addRow("1024 MB desktop") << qint64(1024) << u"graphical.target"_s << true
                                         << QStringList{u"gauge.with.dots.needle.33percent"_s, u"desktopcomputer"_s};
        QTest::addRow("1024 MB console") << qint64(1024) << u"multi-user.target"_s << true
                                         << QStringList{u"gauge.with.dots.needle.33percent"_s};
        // One megabyte over the limit. At 1024 the low-memory gauge is shown, with the desktop
        // note beside it if a desktop starts; at 1025 the plain memory note takes over and the
        // desktop is not mentioned.
        QTest::addRow("1025 MB desktop") << qint64(1025) << u"graphical.target"_s << true
                                         << QStringList{u"memorychip"_s};
        QTest::addRow("sudo needs a rule") << qint64(4096) << QString() << false
                                           << QStringList{u"memorychip"_s, u"lock.open"_s};
    }
    void confirmFacts()
    {
        QFETCH(qint64, memory);
        QFETCH(QString, target);
        QFETCH(bool, passwordlessSudo);
        Preflight p = fitPi();
        p.memoryMB = memory;
        p.defaultTarget = target;
        p.passwordlessSudo = passwordlessSudo;
        QStringList icons;
        // Only the icons are collected, so the test fixes which notes appear and in what order and
        // leaves their wording free.
        for (const PiInstallFact &fact : PiInstallRules::confirmNotes(p, u"ada"_s))
            icons.append(fact.icon);
        QTEST(icons, "icons");
    }

    void whatCorvelWillDo_data()
    {
        QTest::addColumn<QList<SerialDevice>>("devices");
        QTest::addColumn<bool>("choice");
        QTest::addColumn<QString>("zigbeeLine");
        SerialDevice coordinator;
        coordinator.path = u"/dev/serial/by-id/usb-ITead_Sonoff_Zigbee_3.0_USB_Dongle_Plus_abc123-if00-port0"_s;
        coordinator.confidence = SerialDevice::Coordinator;
        // One recognised coordinator settles the matter even with an unidentified radio beside it:
        // no question is asked, and the line names the coordinator.
        QTest::addRow("coordinator") << QList<SerialDevice>{coordinator, radio(u"/dev/ttyUSB1"_s)} << false
                                     << u"Found “"_s + SerialDevice::displayName(coordinator.path)
                + u"” plugged in — the installer sets it up on its own"_s;
        // Neither radio could be identified, so the page asks. The line keeps its general wording,
        // the same as with nothing plugged in, because nothing can be promised for these devices.
        QTest::addRow("two radios") << QList<SerialDevice>{radio(u"/dev/ttyUSB0"_s), radio(u"/dev/ttyACM0"_s)}
                                    << true
                                    << u"Zigbee needs no setup — plug a stick into the Pi, now or later, and the hub "
                                       "configures it by itself"_s;
        QTest::addRow("nothing") << QList<SerialDevice>() << false
                                 << u"Zigbee needs no setup — plug a stick into the Pi, now or later, and the hub "
                                    "configures it by itself"_s;
    }
    void whatCorvelWillDo()
    {
        QFETCH(QList<SerialDevice>, devices);
        Preflight p = fitPi();
        p.serialDevices = devices;
        QTEST(PiInstallRules::showsZigbeeChoice(p), "choice");
        const QList<PiInstallFact> lines = PiInstallRules::whatCorvelWillDo(p, u"ada"_s, u"pi.local"_s, true);
        QCOMPARE(lines.first().text, u"Signed in as ada@pi.local"_s);
        // The line is found by its place, the fourth, so a line added before it means changing
        // this index. The last argument of the call above says that the key is authorised.
        QCOMPARE(lines.at(3).text, u"Corvel's key is on this Pi already — it won't ask for the password again"_s);
        QTEST(lines.last().text, "zigbeeLine");
    }

    void theConfirmTitleNamesTheMachine()
    {
        Preflight p = fitPi();
        // The title takes the model first, then the operating system and at last the host. Each
        // step removes the value just used, so the next one has to step in.
        QCOMPARE(PiInstallRules::piName(p, u"pi.local"_s), *p.model);
        p.model.reset();
        QCOMPARE(PiInstallRules::piName(p, u"pi.local"_s), *p.operatingSystem);
        p.operatingSystem.reset();
        QCOMPARE(PiInstallRules::piName(p, u"pi.local"_s), u"pi.local"_s);
        QCOMPARE(PiInstallRules::confirmPanel(u"X"_s).title, u"Ready to install on X"_s);
    }

    void thePasswordRowFollowsTheCheck()
    {
        QCOMPARE(PiInstallRules::passwordLabel(false), u"Password"_s);
        QCOMPARE(PiInstallRules::passwordFootnote(false),
                 u"Leave it empty if this computer has already set this Pi up before."_s);
        QCOMPARE(PiInstallRules::passwordLabel(true), u"Password — needed"_s);
        Fixture f;
        PiInstallModel &page = f.open();
        page.pick(u"pi"_s);
        // Blank and tab are trimmed away, so this counts as no user and the check stays locked. No
        // password is set in this test, yet " a" unlocks it, since a machine set up earlier can be
        // entered with the key.
        page.setUser(u"  \t"_s);
        QVERIFY(!page.canStartCheck());
        page.setUser(u" a"_s);
        QVERIFY(page.canStartCheck());
        page.setManualHost(u"   "_s);
        QVERIFY(!page.canPickManualHost());
    }
};

// Starts a core application without a GUI, so the model has to work with no window system. The moc
// output is included below because classes with Q_OBJECT are defined in this source file.
QTEST_GUILESS_MAIN(TestPiInstallPage)
#include "tst_piinstallpage.moc"
