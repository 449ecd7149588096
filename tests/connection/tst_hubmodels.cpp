// The hub list models follow their services with row changes only, never a reset.
#include "connection/bonjourbrowser.h"
#include "connection/hubmodels.h"
#include "connection/hubstore.h"
#include "platform/avahifake.h"

#include "coroutines.h"
#include "hubsim.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// arg(id, name) fills %1 and %2 in one pass, and port then goes into %3 as a bare number. Both
// texts are inserted unescaped, so they must hold no quotes or backslashes.
QByteArray hubElement(const QString &id, const QString &name, int port = 8420)
{
    return u"{\"createdAt\":\"2026-05-01T18:30:00Z\",\"host\":\"127.0.0.1\",\"hubID\":\"%1\","
           "\"memberName\":\"Study\",\"name\":\"%2\",\"port\":%3}"_s.arg(id, name).arg(port).toUtf8();
}

// Counts what a view would see.
struct ModelWatch
{
    // The spies count from construction on, so a watch made after the model's first fill sees
    // later changes only.
    QSignalSpy resets, inserts, removes, moves, changes;
    explicit ModelWatch(QAbstractItemModel *model)
        : resets(model, &QAbstractItemModel::modelReset), inserts(model, &QAbstractItemModel::rowsInserted),
          removes(model, &QAbstractItemModel::rowsRemoved), moves(model, &QAbstractItemModel::rowsMoved),
          changes(model, &QAbstractItemModel::dataChanged)
    {
    }
    // Rows covered by the signals of a row spy (a run of rows comes in one signal).
    static int rowsIn(const QSignalSpy &spy)
    {
        // Row signals carry parent, first and last, and last is inclusive: first 0 and last 1 give
        // 1 - 0 + 1 = 2 rows. A dataChanged spy holds indexes instead and doesn't fit here.
        int rows = 0;
        for (const QList<QVariant> &signal : spy)
            rows += signal.at(2).toInt() - signal.at(1).toInt() + 1;
        return rows;
    }
};

// Reading the rows in order lets one comparison check both content and order. An invalid value
// becomes an empty string here, so a test for absent values must ask data() itself.
QStringList column(const QAbstractItemModel &model, int role)
{
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row)
        out.append(model.data(model.index(row, 0), role).toString());
    return out;
}

// No TXT value is set, and the HubIDRole check at the end of announcedHubsInsertAndRemoveRows
// rests on that.
DnsSdResult announced(const QString &name)
{
    DnsSdResult r;
    r.name = name;
    r.type = u"_vantory._tcp"_s;
    r.domain = u"local"_s;
    return r;
}

} // namespace

class TestHubModels : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;

    // Callers write before they construct the HubStore. The file is flushed and closed when the
    // local QFile goes out of scope, so the text is complete by then.
    void writeHubs(const QList<QByteArray> &elements)
    {
        QFile file(m_dir->filePath(u"hubs.json"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[" + elements.join(',') + "]");
    }

private slots:
    // QtTest runs init before each test function. Replacing the pointer deletes the previous
    // directory, so no hubs.json carries over.
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }

    void claimedHubsFollowTheStore()
    {
        writeHubs({hubElement(u"A"_s, u"Oak"_s), hubElement(u"B"_s, u"Elm"_s), hubElement(u"C"_s, u"Ash"_s)});
        HubStore store(m_dir->path(), TokenStore());
        ClaimedHubsModel model(&store);
        // The tester checks the model's structure and signals at every change and reports a broken
        // rule as a test failure, beside the comparisons below.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(column(model, ClaimedHubsModel::HubIDRole), (QStringList{u"A"_s, u"B"_s, u"C"_s}));
        QCOMPARE(model.roleNames().value(ClaimedHubsModel::MemberNameRole), QByteArray("memberName"));

        ModelWatch watch(&model);
        // The target is the index after the move: A, B, C becomes B, C, A. Qt's beginMoveRows
        // would name the same target as 3, the row to insert before.
        store.move(0, 2);
        QCOMPARE(column(model, ClaimedHubsModel::HubIDRole), (QStringList{u"B"_s, u"C"_s, u"A"_s}));
        QCOMPARE(watch.moves.count(), 1);
        QCOMPARE(watch.changes.count(), 0);

        // After the move, index 1 is hub C, so Ash becomes Birch and the change must name row 1.
        store.rename(store.hubs().at(1), u"Birch"_s);
        QCOMPARE(watch.changes.count(), 1);
        QCOMPARE(watch.changes.first().at(0).toModelIndex().row(), 1);
        QCOMPARE(model.data(model.index(1), ClaimedHubsModel::NameRole).toString(), u"Birch"_s);
        QCOMPARE(watch.resets.count() + watch.inserts.count() + watch.removes.count(), 0);
    }

    void announcedHubsInsertAndRemoveRows()
    {
        auto fake = std::make_unique<FakeDnsSdSource>();
        // The browser takes ownership of the source. This plain pointer drives it afterwards and
        // is valid only while the browser lives.
        FakeDnsSdSource *source = fake.get();
        BonjourBrowser browser(std::move(fake));
        AnnouncedHubsModel model(&browser);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy counted(&model, &KeyedRowsModel::countChanged);
        browser.start();

        ModelWatch watch(&model);
        source->announce({announced(u"Maple"_s), announced(u"Oak"_s)});
        QCOMPARE(column(model, AnnouncedHubsModel::ServiceNameRole), (QStringList{u"Maple"_s, u"Oak"_s}));
        QCOMPARE(ModelWatch::rowsIn(watch.inserts), 2);

        // Maple goes, Birch comes before Oak: Oak's row is kept as it is.
        source->announce({announced(u"Oak"_s), announced(u"Birch"_s)});
        // Oak was announced first but stands second, so the rows don't simply follow the order of
        // the announcement.
        QCOMPARE(column(model, AnnouncedHubsModel::ServiceNameRole), (QStringList{u"Birch"_s, u"Oak"_s}));
        QCOMPARE(watch.removes.count(), 1);
        QCOMPARE(ModelWatch::rowsIn(watch.removes), 1);
        // The spy still holds the first list's two rows, and Birch makes three. Removing and
        // inserting Oak again would give four here and two removed rows above.
        QCOMPARE(ModelWatch::rowsIn(watch.inserts), 3);
        QCOMPARE(watch.resets.count(), 0);
        QCOMPARE(model.count(), 2);
        QCOMPARE(counted.count(), 1); // 0 to 2; the second list keeps the count
        // Absent TXT values stay undefined for QML, not empty text.
        QVERIFY(!model.data(model.index(0), AnnouncedHubsModel::HubIDRole).isValid());
    }

    void statusRowsChangeInPlace()
    {
        HubSim sim;
        QVERIFY(sim.start());
        sim.loadDefaultFixture();
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        // The port must be read before close(), because serverPort() returns 0 once the server no
        // longer listens.
        const int deadPort = closed.serverPort();
        closed.close();
        // Row 0 points at the running simulator and row 1 at the port just given up, so one sweep
        // yields both outcomes.
        writeHubs({hubElement(sim.hubId(), u"Here"_s, sim.port()), hubElement(u"gone"_s, u"Gone"_s, deadPort)});

        HubStore store(m_dir->path(), TokenStore());
        HubStatusMonitor monitor;
        monitor.setTiming({200ms, 10ms, 1000ms});
        HubStatusModel model(&store, &monitor);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        const auto connectionAt = [&model](int row) {
            return model.data(model.index(row), HubStatusModel::ConnectionRole).value<HubStatusMonitor::Connection>();
        };
        QCOMPARE(connectionAt(0), HubStatusMonitor::Connection::Checking);

        ModelWatch watch(&model);
        // The results are compared without polling, so the sweep must have delivered them by the
        // time its task completes.
        awaitTask(monitor.sweep(store.hubs()));
        QCOMPARE(connectionAt(0), HubStatusMonitor::Connection::Online);
        QCOMPARE(connectionAt(1), HubStatusMonitor::Connection::Offline);
        QVERIFY(model.data(model.index(0), HubStatusModel::LastAnsweredRole).toDateTime().isValid());
        QVERIFY(!model.data(model.index(1), HubStatusModel::LastAnsweredRole).toDateTime().isValid());
        QVERIFY(model.data(model.index(0), HubStatusModel::InfoRole).isValid());
        QVERIFY(!model.data(model.index(0), HubStatusModel::ReplacedRole).toBool());
        // Both rows leave Checking, so two signals are the least expected. More are allowed, since
        // a row may change in several steps.
        QVERIFY(watch.changes.count() >= 2);
        QCOMPARE(watch.resets.count() + watch.inserts.count() + watch.removes.count() + watch.moves.count(), 0);
    }
};

QTEST_GUILESS_MAIN(TestHubModels)
#include "tst_hubmodels.moc"
