// KeyedRowsModel: every change reaches a view as row removes, moves, inserts and dataChanged
// that, replayed on a copy of the old rows, give the new list; never a reset. Qt's model tester
// checks each signal's consistency as it comes.
#include "connection/keyedrowsmodel.h"

#include "rowreplay.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A row is "key" or "key=value"; the key is its identity.
QString keyOf(const QString &row)
{
    // A row without '=' is its own key, because the first section is then the whole string: "r57"
    // and "r57=new" both give "r57" and so count as the same row.
    return row.section(u'=', 0, 0);
}

class TextRows : public KeyedRowsModel
{
public:
    using KeyedRowsModel::KeyedRowsModel;
    // The base class asks here for the length, so m_rows must already have its new size once a
    // batch of rows is reported as done.
    int count() const override { return int(m_rows.size()); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!checkIndex(index, CheckIndexOption::IndexIsValid) || role != Qt::DisplayRole)
            return {};
        return m_rows.at(index.row());
    }
    // applyRows gets m_rows itself, not a copy, and must bring it to the new list; the tests
    // compare rows() with that list afterwards.
    void set(const QStringList &rows) { applyRows<QString>(m_rows, rows, keyOf); }
    const QStringList &rows() const { return m_rows; }

private:
    QStringList m_rows;
};

// numbered(3) gives r0, r1, r2. There is no '=' in them, so each string is a key of its own and no
// key repeats.
QStringList numbered(int count, const QString &prefix = u"r"_s)
{
    QStringList rows;
    for (int i = 0; i < count; ++i)
        rows.append(prefix + QString::number(i));
    return rows;
}

QStringList shuffled(QStringList rows, quint32 seed)
{
    QRandomGenerator random(seed);
    // Each position from the last down to 1 swaps with one at or before it. bounded() leaves out
    // its upper end, hence i + 1, which lets a row stay where it is. The fixed seed gives the same
    // order in every run.
    for (qsizetype i = rows.size() - 1; i > 0; --i)
        rows.swapItemsAt(i, random.bounded(i + 1));
    return rows;
}

// A mixed change of a long list with repeated keys: some rows go, some change, some come, the
// order is shuffled in places.
std::pair<QStringList, QStringList> mixedChange(quint32 seed)
{
    QRandomGenerator random(seed);
    QStringList before;
    // 600 rows draw from 400 keys, so at least 200 of them repeat a key that is already in the
    // list.
    for (int i = 0; i < 600; ++i)
        before.append(u"k"_s + QString::number(random.bounded(400)) + u"=a"_s);
    QStringList after;
    for (const QString &row : std::as_const(before)) {
        const int roll = random.bounded(10);
        if (roll == 0)
            continue;
        // A roll of 0 drops the row, 1 gives it the value b under its old key, 2 keeps it and adds
        // an "n" row behind it, and 3 to 9 keep it as it is.
        after.append(roll == 1 ? keyOf(row) + u"=b"_s : row);
        if (roll == 2)
            after.append(u"n"_s + QString::number(random.bounded(100)));
    }
    for (int i = 0; i < 40; ++i) {
        const qsizetype a = random.bounded(after.size());
        const qsizetype b = random.bounded(after.size());
        after.swapItemsAt(a, b);
    }
    return {before, after};
}

} // namespace

class TestKeyedRowsModel : public QObject
{
    Q_OBJECT

private slots:
    void changesReplayOnAView_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        // The fewest row signals that make the change, where one can tell; -1: any.
        QTest::addColumn<int>("moves");
        QTest::addColumn<int>("changes");

        const QStringList hundred = numbered(100);
        QStringList oneChanged = hundred;
        // The key stays r57, so this must arrive as one dataChanged and not as a remove with an
        // insert.
        oneChanged[57] = u"r57=new"_s;
        QTest::addRow("one changed row") << hundred << oneChanged << 0 << 1;
        QTest::addRow("same list") << hundred << hundred << 0 << 0;
        QTest::addRow("shuffle") << hundred << shuffled(hundred, 7) << -1 << 0;
        QTest::addRow("removal of the first tenth") << hundred << hundred.mid(10) << 0 << 0;
        QTest::addRow("removal of the last tenth") << hundred << hundred.first(90) << 0 << 0;
        QStringList everyThird;
        for (int i = 0; i < hundred.size(); ++i) {
            if (i % 3 != 0)
                everyThird.append(hundred.at(i));
        }
        QTest::addRow("removal of every third") << hundred << everyThird << 0 << 0;
        QTest::addRow("inserts at the head") << hundred << numbered(5, u"new"_s) + hundred << 0 << 0;
        QTest::addRow("inserts at the end") << hundred << hundred + numbered(5, u"new"_s) << 0 << 0;
        QStringList scattered = hundred;
        // Going from the back leaves the rows before each insert at their old index, so new90 ends
        // up right before r90 and new0 before r0.
        for (int i = 90; i >= 0; i -= 15)
            scattered.insert(i, u"new"_s + QString::number(i));
        QTest::addRow("inserts scattered") << hundred << scattered << 0 << 0;
        QTest::addRow("empty to full") << QStringList() << hundred << 0 << 0;
        QTest::addRow("full to empty") << hundred << QStringList() << 0 << 0;
        QStringList firstToLast = hundred.mid(1) + hundred.first(1);
        QTest::addRow("first row to the end") << hundred << firstToLast << 1 << 0;
        QStringList lastToFirst = hundred.last(1) + hundred.first(99);
        QTest::addRow("last row to the head") << hundred << lastToFirst << 1 << 0;
        QStringList swapped = hundred;
        // The 98 other rows keep their order, so r10 and r80 are the two that have to move.
        swapped.swapItemsAt(10, 80);
        QTest::addRow("two rows swap places") << hundred << swapped << 2 << 0;
        // In a reversed list no two rows keep their order, so one row can stay and the other 99
        // each need a move.
        QStringList reversed(hundred.crbegin(), hundred.crend());
        QTest::addRow("reversed") << hundred << reversed << 99 << 0;
        // c goes and x comes. Of a, b and d, now in the order d, b, a, one can stay and two move;
        // d also changes its value.
        QTest::addRow("moved, changed, removed and new")
            << QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s} << QStringList{u"x"_s, u"d=2"_s, u"b"_s, u"a"_s} << 2 << 1;

        // Repeated keys: the n-th row of a key before is the n-th row of it after.
        QTest::addRow("duplicates keep their order")
            << QStringList{u"a=1"_s, u"b"_s, u"a=2"_s} << QStringList{u"a=1"_s, u"a=2"_s, u"b"_s} << 1 << 0;
        QTest::addRow("one more duplicate")
            << QStringList{u"a=1"_s, u"b"_s} << QStringList{u"a=1"_s, u"b"_s, u"a=2"_s} << 0 << 0;
        // The second a has no partner in the new list and is removed. What is left, a=1 and b,
        // needs one move.
        QTest::addRow("one fewer duplicate")
            << QStringList{u"a=1"_s, u"a=2"_s, u"b"_s} << QStringList{u"b"_s, u"a=1"_s} << 1 << 0;
        // Rows pair up by their place among equal keys: a=1 becomes a=3, a=2 stays, a=3 becomes
        // a=1. That is two changes and no move, although the same three strings are there before
        // and after.
        QTest::addRow("duplicates change value")
            << QStringList{u"a=1"_s, u"a=2"_s, u"a=3"_s} << QStringList{u"a=3"_s, u"a=2"_s, u"a=1"_s} << 0 << 2;
        QTest::addRow("all one key") << QStringList{u"a"_s, u"a"_s} << QStringList{u"a"_s, u"a"_s, u"a"_s, u"a"_s} << 0
                                     << 0;

        for (quint32 seed : {1u, 2u, 3u}) {
            const auto [before, after] = mixedChange(seed);
            QTest::addRow("mixed change of 600 rows, seed %u", seed) << before << after << -1 << -1;
        }
    }
    void changesReplayOnAView()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(int, moves);
        QFETCH(int, changes);

        TextRows model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.set(before);
        QCOMPARE(model.rows(), before);

        // The view is attached after the first set(), so its counters cover the change under test
        // and not the filling of the model.
        RowReplay view(&model, [](const QModelIndex &index) { return index.data().toString(); });
        QSignalSpy counted(&model, &KeyedRowsModel::countChanged);
        model.set(after);
        QCOMPARE(model.rows(), after);
        QCOMPARE(view.rows(), after);
        QCOMPARE(view.resets, 0);
        // The signal is due once when the length differs and not at all when it doesn't, even if
        // as many rows came as went.
        QCOMPARE(counted.count(), before.size() == after.size() ? 0 : 1);
        if (moves >= 0)
            QCOMPARE(view.moves, moves);
        if (changes >= 0)
            QCOMPARE(view.changes, changes);
    }

    void runsGoInOneSignal()
    {
        TextRows model;
        model.set(numbered(100));
        RowReplay view(&model, [](const QModelIndex &index) { return index.data().toString(); });
        // Ten neighbouring rows leave the head and ten join the end. Each run must come as one
        // signal with a range, not as ten signals.
        model.set(numbered(100).mid(10) + numbered(10, u"new"_s));
        QCOMPARE(view.removes, 1);
        QCOMPARE(view.inserts, 1);
        QCOMPARE(view.moves, 0);
    }
};

QTEST_GUILESS_MAIN(TestKeyedRowsModel)
#include "tst_keyedrowsmodel.moc"
