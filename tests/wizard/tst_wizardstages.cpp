// The wizard's stage machine: every transition from the page callbacks, the stage's equality and
// hash, late callbacks of a replaced page, and how the SSH install page is seeded.

#include "wizard/wizardmodel.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

#include <functional>

namespace {

// Checks the wizard's stage machine as a table: each row names a starting stage, a callback to
// fire and the stage expected afterwards. reach() brings a fresh model to the starting stage
// through the same callbacks that the pages use, so a row can only start where real calls lead.
// The small builders up here return the same values on each call, which lets a stage built in a
// data row equal one the model built for itself. Further tests cover callbacks fired from a
// replaced page, choosing set-up again, equality with hashing, and the values the SSH install page
// starts with.
PendingPiInstall pending()
{
    PendingPiInstall p;
    p.host = QStringLiteral("10.0.0.7");
    p.user = QStringLiteral("morgan");
    p.installID = QStringLiteral("abc");
    p.startedAt = QDateTime(QDate(2026, 12, 1), QTime(10, 0), QTimeZone::utc());
    return p;
}

// The date is fixed, not taken from the clock: rows build this card several times and compare the
// resulting stages, which would differ if the time moved on between two calls.
SDPreparedCard card()
{
    SDPreparedCard c;
    c.wholeDiskBSDName = QStringLiteral("sdb");
    c.volumeBSDName = QStringLiteral("sdb1");
    c.volumeName = QStringLiteral("bootfs");
    c.preparedAt = QDateTime(QDate(2026, 12, 2), QTime(9, 0), QTimeZone::utc());
    return c;
}

// Host and port are optional so that rows can cover a hub that was announced but not resolved. The
// hub is unclaimed, as the rows go on to claim it.
DiscoveredHub announced(std::optional<QString> host, std::optional<int> port)
{
    DiscoveredHub h;
    h.serviceName = QStringLiteral("Vantory Hub");
    h.hubID = QStringLiteral("hub-1");
    h.claimed = false;
    h.host = std::move(host);
    h.port = port;
    return h;
}

KnownHub savedHub()
{
    KnownHub k;
    k.hubID = QStringLiteral("hub-9");
    k.name = QStringLiteral("Kitchen");
    k.host = QStringLiteral("10.0.0.9");
    return k;
}

using Event = std::function<void(StageCallbacks *)>;

// Brings a fresh wizard to `from` through the callbacks themselves.
void reach(WizardModel &wizard, const WizardStage &from)
{
    // Good for one transition only. The first call that changes the stage replaces the callbacks,
    // so the longer paths below ask the wizard for them again instead of reusing `c`.
    StageCallbacks *c = wizard.callbacks();
    switch (from.kind) {
    case WizardStageKind::ChooseTarget:
        return;
    case WizardStageKind::PiInstall:
        // A pending record in `from` selects the resume path; without one this is a new install.
        from.pendingInstall ? c->resumePiInstall(*from.pendingInstall) : c->pickPi();
        return;
    case WizardStageKind::SdCard:
        c->pickSDCard();
        return;
    case WizardStageKind::SdFirstBoot:
        // Needs a card in `from`, which WizardStage::sdFirstBoot(card()) supplies.
        c->resumeFirstBoot(*from.card);
        return;
    case WizardStageKind::Claim:
        // Goes by way of the SSH install, so the stage reached has port 8420 and the Ssh journey
        // whatever `from` says. Only host and code are taken over, and a test that compares the
        // result with `from` has to use that port and journey.
        c->pickPi();
        wizard.callbacks()->installed(from.host, from.prefilledCode);
        return;
    case WizardStageKind::Done:
        // The name, ID and host of the done stage come from savedHub(), not from `from`; the host
        // passed to installed() only serves the claim stage in between.
        c->pickPi();
        wizard.callbacks()->installed(from.host, std::nullopt);
        wizard.callbacks()->claimed(savedHub());
        return;
    }
}

} // namespace

// Lets the type travel through the test table's columns. The macro has to stand at global scope,
// hence after the unnamed namespace.
Q_DECLARE_METATYPE(Event)
Q_DECLARE_METATYPE(std::optional<PendingPiInstall>)

class TestWizardStages : public QObject
{
    Q_OBJECT

private slots:
    void transitions_data();
    void transitions();
    void lateCallbacksChangeNothing_data();
    void lateCallbacksChangeNothing();
    void setUpHubChosenAgain_data();
    void setUpHubChosenAgain();
    void equalityAndHash();
    void piInstallSeed_data();
    void piInstallSeed();
};

void TestWizardStages::transitions_data()
{
    QTest::addColumn<WizardStage>("from");
    QTest::addColumn<Event>("event");
    QTest::addColumn<WizardStage>("to");
    QTest::addColumn<QString>("openedHub"); // null: no openHubRequested

    const WizardStage picker = WizardStage::chooseTarget();
    // Used twice: as the result of an install that ended with a code, and as the start of the
    // claim rows. Its port and journey are therefore those that reach() produces.
    const WizardStage sshClaim = WizardStage::claim(QStringLiteral("10.0.0.7"), 8420, QStringLiteral("123456"), SetupJourney::Ssh);
    const WizardStage cardClaim = WizardStage::claim(QStringLiteral("10.0.0.8"), 8421, std::nullopt, SetupJourney::Card);
    const WizardStage done = WizardStage::done(QStringLiteral("Kitchen"), QStringLiteral("hub-9"), QStringLiteral("10.0.0.9"), SetupJourney::Ssh);

    QTest::addRow("picker: running Pi") << picker << Event([](auto c) { c->pickPi(); }) << WizardStage::piInstall(std::nullopt) << QString();
    QTest::addRow("picker: resume install") << picker << Event([](auto c) { c->resumePiInstall(pending()); })
                                            << WizardStage::piInstall(pending()) << QString();
    QTest::addRow("picker: SD card") << picker << Event([](auto c) { c->pickSDCard(); }) << WizardStage::sdCard() << QString();
    QTest::addRow("picker: resume card") << picker << Event([](auto c) { c->resumeFirstBoot(card()); })
                                         << WizardStage::sdFirstBoot(card()) << QString();
    // The announced port 9000 is kept. The journey is empty, since this hub was found and not
    // installed from here.
    QTest::addRow("picker: claim resolved hub")
        << picker << Event([](auto c) { c->claimDiscovered(announced(QStringLiteral("10.77.0.2"), 9000)); })
        << WizardStage::claim(QStringLiteral("10.77.0.2"), 9000, std::nullopt, std::nullopt) << QString();
    // With no port announced the claim falls back to 8420.
    QTest::addRow("picker: claim hub without port")
        << picker << Event([](auto c) { c->claimDiscovered(announced(QStringLiteral("hub.local"), std::nullopt)); })
        << WizardStage::claim(QStringLiteral("hub.local"), 8420, std::nullopt, std::nullopt) << QString();
    // A missing host does not stop the claim: the stage is entered with an empty host.
    QTest::addRow("picker: claim hub without host")
        << picker << Event([](auto c) { c->claimDiscovered(announced(std::nullopt, std::nullopt)); })
        << WizardStage::claim(QString(), 8420, std::nullopt, std::nullopt) << QString();
    // Opening a saved hub only emits openHubRequested with its ID; the wizard itself stays at the
    // picker.
    QTest::addRow("picker: open saved hub") << picker << Event([](auto c) { c->openSavedHub(QStringLiteral("hub-9")); })
                                            << picker << QStringLiteral("hub-9");
    QTest::addRow("picker: back does nothing") << picker << Event([](auto c) { c->back(); }) << picker << QString();

    const WizardStage install = WizardStage::piInstall(std::nullopt);
    // installed() carries no port, so the claim gets 8420; the code is passed on as the prefilled
    // one.
    QTest::addRow("install: finished with code")
        << install << Event([](auto c) { c->installed(QStringLiteral("10.0.0.7"), QStringLiteral("123456")); })
        << sshClaim << QString();
    QTest::addRow("install: finished without code")
        << install << Event([](auto c) { c->installed(QStringLiteral("10.0.0.7"), std::nullopt); })
        << WizardStage::claim(QStringLiteral("10.0.0.7"), 8420, std::nullopt, SetupJourney::Ssh) << QString();
    // Leaving the install page for a hub that already exists drops the Ssh journey, unlike the two
    // rows above.
    QTest::addRow("install: claim existing hub")
        << install << Event([](auto c) { c->claimExisting(QStringLiteral("10.0.0.5")); })
        << WizardStage::claim(QStringLiteral("10.0.0.5"), 8420, std::nullopt, std::nullopt) << QString();
    QTest::addRow("install: open saved hub") << install << Event([](auto c) { c->openSavedHub(QStringLiteral("hub-2")); })
                                             << install << QStringLiteral("hub-2");
    QTest::addRow("install: back") << WizardStage::piInstall(pending()) << Event([](auto c) { c->back(); }) << picker << QString();
    // The callbacks object offers the calls of every page, but one that does not belong to the
    // present stage has no effect.
    QTest::addRow("install: picker callback ignored") << install << Event([](auto c) { c->pickSDCard(); }) << install << QString();

    QTest::addRow("card: prepared") << WizardStage::sdCard() << Event([](auto c) { c->prepared(card()); })
                                    << WizardStage::sdFirstBoot(card()) << QString();
    QTest::addRow("card: back") << WizardStage::sdCard() << Event([](auto c) { c->back(); }) << picker << QString();

    // Here the port does come with the call, so 8421 must survive, and the journey becomes Card.
    QTest::addRow("first boot: claim") << WizardStage::sdFirstBoot(card())
                                       << Event([](auto c) { c->firstBootClaim(QStringLiteral("10.0.0.8"), 8421, std::nullopt); })
                                       << cardClaim << QString();
    QTest::addRow("first boot: back") << WizardStage::sdFirstBoot(card()) << Event([](auto c) { c->back(); }) << picker << QString();

    QTest::addRow("claim: claimed keeps ssh journey") << sshClaim << Event([](auto c) { c->claimed(savedHub()); })
                                                      << done << QString();
    QTest::addRow("claim: back") << sshClaim << Event([](auto c) { c->back(); }) << picker << QString();

    QTest::addRow("done: open") << done << Event([](auto c) { c->openHub(); }) << done << QStringLiteral("hub-9");
    QTest::addRow("done: restart") << done << Event([](auto c) { c->restart(); }) << picker << QString();
}

void TestWizardStages::transitions()
{
    QFETCH(WizardStage, from);
    QFETCH(Event, event);
    QFETCH(WizardStage, to);
    QFETCH(QString, openedHub);

    WizardModel wizard;
    reach(wizard, from);
    // Confirms the starting point first, so that a failure in reach() is not mistaken for a wrong
    // transition.
    QCOMPARE(wizard.stage(), from);
    QSignalSpy opened(&wizard, &WizardModel::openHubRequested);
    event(wizard.callbacks());
    QCOMPARE(wizard.stage(), to);
    // QString() in a row is null and means that no hub may be opened. isNull() is used because an
    // empty string that is not null would count as an expected ID.
    if (openedHub.isNull()) {
        QCOMPARE(opened.size(), 0);
    } else {
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first().first().toString(), openedHub);
    }
}

void TestWizardStages::lateCallbacksChangeNothing_data()
{
    QTest::addColumn<WizardStage>("from");
    QTest::addColumn<Event>("late"); // a callback of the page of `from`, after Back

    const WizardStage install = WizardStage::piInstall(std::nullopt);
    QTest::addRow("install ends after back") << install
        << Event([](auto c) { c->installed(QStringLiteral("10.0.0.7"), std::nullopt); });
    QTest::addRow("existing hub claimed after back") << install << Event([](auto c) { c->claimExisting(QStringLiteral("h")); });
    QTest::addRow("open after back") << install << Event([](auto c) { c->openSavedHub(QStringLiteral("hub-2")); });
    QTest::addRow("card prepared after back") << WizardStage::sdCard() << Event([](auto c) { c->prepared(card()); });
    QTest::addRow("first boot claim after back") << WizardStage::sdFirstBoot(card())
        << Event([](auto c) { c->firstBootClaim(QStringLiteral("h"), 8420, std::nullopt); });
    // reach() gives this claim the Ssh journey although the row has none. That is harmless here,
    // as the test does not compare the stage with `from`.
    QTest::addRow("claim ends after back") << WizardStage::claim(QStringLiteral("h"), 8420, std::nullopt, std::nullopt)
        << Event([](auto c) { c->claimed(savedHub()); });
    QTest::addRow("second back") << WizardStage::sdCard() << Event([](auto c) { c->back(); });
}

void TestWizardStages::lateCallbacksChangeNothing()
{
    QFETCH(WizardStage, from);
    QFETCH(Event, late);

    WizardModel wizard;
    reach(wizard, from);
    // Kept as a bare pointer and called after its page has been replaced, so the model must not
    // delete the old object at the moment of the change.
    StageCallbacks *old = wizard.callbacks();
    QSignalSpy current(old, &StageCallbacks::isCurrentChanged);
    // Going back has to tell the old page exactly once that it is no longer current.
    old->back();
    QCOMPARE(current.size(), 1);
    QVERIFY(!old->isCurrent());
    // The user went on to another page meanwhile.
    wizard.callbacks()->pickSDCard();
    QVERIFY(wizard.callbacks()->isCurrent());

    // Both spies start after the move to the SD card page, so they count only what the late
    // callback causes.
    QSignalSpy changed(&wizard, &WizardModel::stageChanged);
    QSignalSpy opened(&wizard, &WizardModel::openHubRequested);
    late(old);
    // The SD card stage also catches the "second back" row: if the old object still acted, the
    // wizard would be at the picker.
    QCOMPARE(wizard.stage(), WizardStage::sdCard());
    QCOMPARE(changed.size(), 0);
    QCOMPARE(opened.size(), 0);
}

// "Set up a hub" chosen again in the sidebar: the done page starts a new set-up at the picker,
// and so does the first-boot page (its card stays on record, for the picker to offer); any other
// set-up under way stays where it is.
void TestWizardStages::setUpHubChosenAgain_data()
{
    QTest::addColumn<WizardStage>("from");
    QTest::addColumn<WizardStage>("to");
    const WizardStage picker = WizardStage::chooseTarget();
    const WizardStage done = WizardStage::done(QStringLiteral("Kitchen"), QStringLiteral("hub-9"),
                                               QStringLiteral("10.0.0.9"), SetupJourney::Ssh);
    QTest::addRow("done") << done << picker;
    QTest::addRow("picker") << picker << picker;
    QTest::addRow("install") << WizardStage::piInstall(std::nullopt) << WizardStage::piInstall(std::nullopt);
    QTest::addRow("card") << WizardStage::sdCard() << WizardStage::sdCard();
    QTest::addRow("first boot") << WizardStage::sdFirstBoot(card()) << picker;
    // Port 8420 and the Ssh journey are what reach() yields for a claim, and the test compares the
    // two before it goes on.
    const WizardStage claim = WizardStage::claim(QStringLiteral("10.0.0.7"), 8420, std::nullopt, SetupJourney::Ssh);
    QTest::addRow("claim") << claim << claim;
}

void TestWizardStages::setUpHubChosenAgain()
{
    QFETCH(WizardStage, from);
    QFETCH(WizardStage, to);
    WizardModel wizard;
    reach(wizard, from);
    QCOMPARE(wizard.stage(), from);
    // A QPointer turns null if the object is deleted, so it does not dangle. The last check still
    // reads through it, which means the old callbacks have to be alive when setUpHubChosenAgain()
    // returns.
    QPointer<StageCallbacks> before = wizard.callbacks();
    QSignalSpy changed(&wizard, &WizardModel::stageChanged);
    wizard.setUpHubChosenAgain();
    QCOMPARE(wizard.stage(), to);
    // Staying put has to be silent: the "picker" row expects 0 signals, the "done" row 1.
    QCOMPARE(changed.size(), from == to ? 0 : 1);
    // The callbacks are replaced only along with the stage; a page that stays must be able to go
    // on using its own.
    QCOMPARE(before->isCurrent(), from == to);
}

void TestWizardStages::equalityAndHash()
{
    // Neighbours differ in as little as one field: no code against an empty code, Card against
    // Ssh, port 8420 against 8421. A field left out of the comparison or the hash shows up as two
    // entries that match.
    const QList<WizardStage> distinct = {
        WizardStage::chooseTarget(),
        WizardStage::sdCard(),
        WizardStage::piInstall(std::nullopt),
        WizardStage::piInstall(pending()),
        WizardStage::sdFirstBoot(card()),
        WizardStage::claim(QStringLiteral("h"), 8420, std::nullopt, std::nullopt),
        WizardStage::claim(QStringLiteral("h"), 8420, QStringLiteral(""), std::nullopt),
        WizardStage::claim(QStringLiteral("h"), 8420, std::nullopt, SetupJourney::Card),
        WizardStage::claim(QStringLiteral("h"), 8420, std::nullopt, SetupJourney::Ssh),
        WizardStage::claim(QStringLiteral("h"), 8421, std::nullopt, SetupJourney::Ssh),
        WizardStage::done(QStringLiteral("n"), QStringLiteral("i"), QStringLiteral("h"), std::nullopt),
        WizardStage::done(QStringLiteral("n"), QStringLiteral("i"), QStringLiteral("h"), SetupJourney::Card),
    };
    QSet<size_t> hashes;
    for (qsizetype i = 0; i < distinct.size(); ++i) {
        // Runs over all 12 by 12 pairs, so it also checks that a stage equals itself and that the
        // order of the operands does not matter.
        for (qsizetype j = 0; j < distinct.size(); ++j)
            QCOMPARE(distinct.at(i) == distinct.at(j), i == j);
        hashes.insert(qHash(distinct.at(i)));
    }
    // Unequal values may share a hash in general, but these 12 must not: a smaller set points to a
    // field that the hash ignores.
    QCOMPARE(hashes.size(), distinct.size());
    // Equal stages built apart hash alike.
    QCOMPARE(qHash(WizardStage::sdFirstBoot(card())), qHash(WizardStage::sdFirstBoot(card())));
    // The same with a seed other than the default, which must give equal results for equal stages
    // too.
    QCOMPARE(qHash(WizardStage::piInstall(pending()), 7), qHash(WizardStage::piInstall(pending()), 7));
}

void TestWizardStages::piInstallSeed_data()
{
    QTest::addColumn<std::optional<PendingPiInstall>>("resuming");
    QTest::addColumn<QList<KnownPi>>("known");
    QTest::addColumn<bool>("watching");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("user");

    // The rows depend on the order of the list: with `first` ahead of `second`, the suggested user
    // is "ada" and not "bob".
    KnownPi first{QStringLiteral("10.0.0.3"), QStringLiteral("ada"), std::nullopt, true, QDateTime::currentDateTimeUtc()};
    KnownPi second{QStringLiteral("10.0.0.4"), QStringLiteral("bob"), std::nullopt, false, QDateTime::currentDateTimeUtc()};
    QTest::addRow("resume") << std::optional(pending()) << QList<KnownPi>{first} << true << "10.0.0.7" << "morgan";
    // A new install takes only the user from the known Pis; the host stays empty, to be entered.
    QTest::addRow("new, known Pis") << std::optional<PendingPiInstall>() << QList<KnownPi>{first, second} << false << "" << "ada";
    // With nothing to go by, the user falls back to "pi".
    QTest::addRow("new, none known") << std::optional<PendingPiInstall>() << QList<KnownPi>{} << false << "" << "pi";
}

void TestWizardStages::piInstallSeed()
{
    QFETCH(std::optional<PendingPiInstall>, resuming);
    QFETCH(QList<KnownPi>, known);
    // The leading :: is needed, because inside the class the plain name means this test method and
    // hides the free function.
    const PiInstallSeed seed = ::piInstallSeed(resuming, known);
    QTEST(seed.watching, "watching");
    QTEST(seed.host, "host");
    QTEST(seed.user, "user");
    // The record is handed through unchanged, and stays unset for a new install.
    QCOMPARE(seed.pending, resuming);
}

// The model is tested without any view, so no display is needed.
QTEST_GUILESS_MAIN(TestWizardStages)
#include "tst_wizardstages.moc"
