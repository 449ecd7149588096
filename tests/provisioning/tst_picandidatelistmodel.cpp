// The candidates list model: every new list becomes row removals, moves, insertions and
// changes in place, checked by Qt's model tester; never a reset.
#include "provisioning/picandidatelistmodel.h"

#include "rowreplay.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Feeds short row texts such as "c*" through PiCandidateListModel and reads them back. list()
// turns the texts into candidates, setCandidates() updates the model, and rows() turns the model
// into texts again through its roles. A model tester, signal spies and a RowReplay watch the
// update, so both the final rows and the signals that led there are checked. A separate test reads
// the roles of one fully filled candidate.
PiCandidate candidate(const QString &host, const QString &banner = {})
{
    PiCandidate c;
    c.host = host;
    c.displayName = host.toUpper();
    // An empty banner is left unset rather than stored as an empty string, because rowText() tells
    // the two kinds of row apart by whether the role is valid.
    if (!banner.isEmpty())
        c.banner = banner;
    return c;
}

// "host" per row, with "*" after hosts whose banner is set.
QList<PiCandidate> list(const QStringList &hosts)
{
    QList<PiCandidate> out;
    for (const QString &h : hosts)
        out.append(h.endsWith(u'*') ? candidate(h.chopped(1), u"SSH-2.0-x"_s) : candidate(h));
    return out;
}

QString rowText(const QModelIndex &index)
{
    return index.data(PiCandidateListModel::HostRole).toString()
        + (index.data(PiCandidateListModel::BannerRole).isValid() ? u"*"_s : QString());
}

QStringList rows(const PiCandidateListModel &model)
{
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row)
        out.append(rowText(model.index(row)));
    return out;
}

} // namespace

class TestPiCandidateListModel : public QObject
{
    Q_OBJECT

private slots:
    void rowUpdates_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<int>("changes"); // dataChanged signals
        QTest::addRow("first list") << QStringList{} << QStringList{u"a"_s, u"b"_s} << 0;
        QTest::addRow("insert in the middle") << QStringList{u"a"_s, u"c"_s} << QStringList{u"a"_s, u"b"_s, u"c"_s} << 0;
        // The row for c goes from 2 to 0 and gains a banner. The move does not count as a change,
        // so one dataChanged is expected.
        QTest::addRow("one moves up and changes") << QStringList{u"a"_s, u"b"_s, u"c"_s}
                                                  << QStringList{u"c*"_s, u"a"_s, u"b"_s} << 1;
        // Removing c leaves a, b, d, which has to become d, b, a by moves alone. The candidates
        // themselves are the same, so there is no dataChanged.
        QTest::addRow("removed and reversed") << QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s}
                                              << QStringList{u"d"_s, u"b"_s, u"a"_s} << 0;
        QTest::addRow("same list") << QStringList{u"a"_s, u"b"_s} << QStringList{u"a"_s, u"b"_s} << 0;
        QTest::addRow("all gone") << QStringList{u"a"_s, u"b"_s} << QStringList{} << 0;
        // Host names identify rows, so a repeated one is the hard case: one of the two a rows must
        // go, and the other must end up after b.
        QTest::addRow("a repeated host shrinks to one") << QStringList{u"a"_s, u"a"_s, u"b"_s} << QStringList{u"b"_s, u"a"_s} << 0;
    }
    void rowUpdates()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(int, changes);
        PiCandidateListModel model;
        // Attached before the first fill, so the insertions from an empty model are checked too.
        // In QtTest mode a broken model rule is reported as a test failure.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setCandidates(list(before));
        QCOMPARE(rows(model), before);

        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // Set up, like the spies, after the first fill and before the second, so it covers just
        // the update under test. Its rows are compared beside those read straight from the model.
        RowReplay view(&model, rowText);
        model.setCandidates(list(after));
        QCOMPARE(rows(model), after);
        QCOMPARE(view.rows(), after);
        // Compares whole candidates, which also catches a stale field that the row text does not
        // show, such as the display name.
        QCOMPARE(model.candidates(), list(after));
        QCOMPARE(reset.count(), 0);
        QCOMPARE(changed.count(), changes);
    }

    void rolesReadTheCandidate()
    {
        PiCandidate c = candidate(u"10.0.0.4"_s, u"SSH-2.0-OpenSSH_9.2p1 Debian-2+deb12u3"_s);
        c.displayName = u"Kitchen Pi"_s;
        c.evidence = PiCandidate::Evidence::raspberryPiHardware | PiCandidate::Evidence::sshOpen;
        c.hub = PiCandidate::HubPresence{u"hub-1"_s, u"Home"_s, true};
        PiCandidateListModel model;
        model.setCandidates({c});
        const QModelIndex index = model.index(0);
        QCOMPARE(index.data(PiCandidateListModel::DisplayNameRole).toString(), u"Kitchen Pi"_s);
        // The hardware evidence gives 8 and an open SSH port adds nothing, so the sum is 8.
        QCOMPARE(index.data(PiCandidateListModel::ScoreRole).toInt(), 8);
        QCOMPARE(index.data(PiCandidateListModel::StatusLineRole).toString(), c.statusLine());
        // An unset MAC must read as an invalid variant, not an empty string, so a view can tell
        // that there is none.
        QCOMPARE(index.data(PiCandidateListModel::MacAddressRole), QVariant());
        QCOMPARE(index.data(PiCandidateListModel::HubNameRole).toString(), u"Home"_s);
        QCOMPARE(index.data(PiCandidateListModel::HubClaimedRole).toBool(), true);
        QCOMPARE(index.data(PiCandidateListModel::CandidateRole).value<PiCandidate>(), c);
        QVERIFY(model.roleNames().values().contains("statusLine"));
    }
};

QTEST_GUILESS_MAIN(TestPiCandidateListModel)
#include "tst_picandidatelistmodel.moc"
