// bench_keyed_rows: how long a keyed row model takes to apply a new list, for the changes a list
// meets most (one row changed, the rows shuffled, the first tenth removed) at 1,000 and 10,000
// rows. The diff that KeyedRowsModel::applyRows makes is timed beside the one it replaced (a
// scan of the new keys for every row held, kept here only), in the same run on the same lists.
//
//   bench_keyed_rows [--rounds 5] [--sizes 1000,10000]
//
// See --help for the columns.
#include "connection/keyedrowsmodel.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

const char *const columns =
    "Columns:\n"
    "  rows      rows in the list before the change\n"
    "  change    one row changed (the middle one's name), a shuffle (one fixed permutation), or\n"
    "            the removal of the first tenth\n"
    "  old ms    median and worst time of the replaced diff (one key scan per row held)\n"
    "  new ms    median and worst time of KeyedRowsModel::applyRows\n"
    "  ratio     old median over new median\n"
    "  signals   row signals a view receives from the old and the new diff (removes, moves and\n"
    "            inserts as sent, dataChanged)\n"
    "Each round fills a fresh model with the list before the change (not timed) and times one\n"
    "application of the list after it. No view is attached: the figures are the diff's own cost\n"
    "and its work on the held list.\n";

// A row shaped like a saved hub's.
struct Row
{
    QString id;
    QString name;
    QString host;
    int port = 8420;
    // Compares all four fields, so a changed name alone counts as a different row, both in the old
    // diff and in the check after each round.
    friend bool operator==(const Row &, const Row &) = default;
};

// Holds one list that both diffs edit in place, so they start from the same state and their
// results can be compared through rows().
class BenchRows : public KeyedRowsModel
{
public:
    using KeyedRowsModel::KeyedRowsModel;
    int count() const override { return int(m_rows.size()); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || role != Qt::DisplayRole)
            return {};
        return m_rows.at(index.row()).name;
    }
    // A list of the model's own, as it is once the model has applied a change.
    void fill(const QList<Row> &rows)
    {
        m_rows = rows;
        // QList shares its data until a write. Without this, the first change inside the timed
        // part would also pay for copying the whole list.
        m_rows.detach();
    }
    const QList<Row> &rows() const { return m_rows; }

    void applyNew(const QList<Row> &next)
    {
        applyRows<Row>(m_rows, next, [](const Row &row) { return row.id; });
    }

    // The diff applyRows() made before, as it was, for comparison only.
    void applyOld(const QList<Row> &next)
    {
        const std::function<QString(const Row &)> key = [](const Row &row) { return row.id; };
        QList<Row> &rows = m_rows;
        // Makes keys unique by numbering repeats: ids a, b, a become a+0, b+0, a+1, with a
        // separator between. Without the separator, the 11th "hub-1" and the first "hub-11" would
        // both read "hub-110".
        const auto keysOf = [&key](const QList<Row> &list) {
            QStringList keys;
            QHash<QString, int> seen;
            keys.reserve(list.size());
            for (const Row &row : list) {
                const QString k = key(row);
                keys.append(k + QLatin1Char('\x1f') + QString::number(seen[k]++));
            }
            return keys;
        };
        const int before = int(rows.size());
        // Mirrors rows by key. Each removal, insertion and move below is made on both lists, so an
        // index means the same row in either.
        QStringList current = keysOf(rows);
        const QStringList wanted = keysOf(next);
        // Goes backwards so that a removal does not shift rows still to be visited. Each
        // contains() is a linear scan: with 10,000 rows in unchanged order, this loop alone makes
        // about 50 million key comparisons.
        for (int i = int(current.size()) - 1; i >= 0; --i) {
            if (wanted.contains(current.at(i)))
                continue;
            beginRemoveRows({}, i, i);
            rows.removeAt(i);
            current.removeAt(i);
            endRemoveRows();
        }
        // Before step i, the first i rows already match the new list, so the search can start at
        // i. Rows not wanted are gone by now, so none are left over at the end.
        for (int i = 0; i < int(wanted.size()); ++i) {
            const int at = int(current.indexOf(wanted.at(i), i));
            if (at < 0) {
                beginInsertRows({}, i, i);
                rows.insert(i, next.at(i));
                current.insert(i, wanted.at(i));
                endInsertRows();
                continue;
            }
            if (at != i) {
                // Catches a row that moved down. From A B C D to B C D A, B is found right after A
                // and A belongs at 3, so one move is enough where pulling up B, C and D would take
                // three.
                const int belongs = int(wanted.indexOf(current.at(i), i));
                if (at == i + 1 && belongs > i && belongs < int(current.size())) {
                    // Qt counts the destination before the row is taken out, so ending at 3 is
                    // announced as 4. The upward move below needs no such addition.
                    beginMoveRows({}, i, i, {}, belongs + 1);
                    rows.move(i, belongs);
                    current.move(i, belongs);
                    endMoveRows();
                } else {
                    beginMoveRows({}, at, at, {}, i);
                    rows.move(at, i);
                    current.move(at, i);
                    endMoveRows();
                }
            }
            // The key at i is right by now, but the contents may still be the old ones. Inserted
            // rows skip this, being copies of the new row already.
            if (!(rows.at(i) == next.at(i))) {
                rows[i] = next.at(i);
                emit dataChanged(index(i), index(i));
            }
        }
        // Compares only the totals, so removing one row and inserting another does not emit it.
        if (int(rows.size()) != before)
            emit countChanged();
    }

private:
    QList<Row> m_rows;
};

struct Signals
{
    // Counts signals, not rows. Removing the first 100 of 1,000 rows adds 100 here for the old
    // diff, which removes them one by one; a removal sent as one range would add 1.
    int structural = 0;
    int changed = 0;
};

struct Timing
{
    double median = 0;
    double worst = 0;
    Signals seen;
};

// Times one diff on a new model per round, with the same counting slots connected for either diff,
// so their cost falls on both. Needs at least one round, and aborts the program if the model does
// not end up equal to the wanted list.
Timing timeRounds(int rounds, const QList<Row> &before, const QList<Row> &after, bool old)
{
    std::vector<double> ms;
    Signals seen;
    for (int round = 0; round < rounds; ++round) {
        BenchRows model;
        model.fill(before);
        Signals counted;
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [&counted] { ++counted.structural; });
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&counted] { ++counted.structural; });
        QObject::connect(&model, &QAbstractItemModel::rowsMoved, [&counted] { ++counted.structural; });
        QObject::connect(&model, &QAbstractItemModel::dataChanged, [&counted] { ++counted.changed; });
        QElapsedTimer clock;
        clock.start();
        if (old)
            model.applyOld(after);
        else
            model.applyNew(after);
        ms.push_back(double(clock.nsecsElapsed()) / 1e6);
        if (model.rows() != after)
            qFatal("the %s diff did not reach the new list", old ? "old" : "new");
        // The lists are the same in each round, so the last round's counts stand for them all.
        seen = counted;
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.back(), seen};
}

// Ids are distinct because they hold the row number, padded to six digits. The host's last two
// parts come from dividing by 250: row 999 gets 3 and 249.
QList<Row> rowsOf(int count)
{
    QList<Row> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i)
        rows.append(Row{QStringLiteral("hub-%1").arg(i, 6, 10, QLatin1Char('0')),
                        QStringLiteral("Hub number %1").arg(i),
                        QStringLiteral("192.168.%1.%2").arg(i / 250).arg(i % 250), 8420});
    return rows;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Times a keyed row model's diff, the replaced one beside it.\n\n")
                                     + QString::fromLatin1(columns));
    parser.addHelpOption();
    const QCommandLineOption roundsOption(QStringLiteral("rounds"), QStringLiteral("Rounds per figure."),
                                          QStringLiteral("n"), QStringLiteral("5"));
    const QCommandLineOption sizesOption(QStringLiteral("sizes"), QStringLiteral("List lengths, comma-separated."),
                                         QStringLiteral("list"), QStringLiteral("1000,10000"));
    parser.addOption(roundsOption);
    parser.addOption(sizesOption);
    parser.process(app);
    const int rounds = std::max(1, parser.value(roundsOption).toInt());

    std::printf("%7s  %-22s  %19s  %19s  %8s  %s\n", "rows", "change", "old ms (med/worst)", "new ms (med/worst)",
                "ratio", "signals old / new");
    for (const QString &text : parser.value(sizesOption).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // At least 10, so that a tenth is at least one row. Text that is not a number converts to
        // 0 and so also becomes 10.
        const int size = std::max(10, text.toInt());
        const QList<Row> before = rowsOf(size);

        QList<Row> oneChanged = before;
        // The id stays, so the diff meets a changed row and not a removal with an insertion.
        // Writing here detaches the copy and leaves the starting list as it was.
        oneChanged[size / 2].name = QStringLiteral("Renamed hub");
        QList<Row> shuffled = before;
        // A fixed seed gives the same permutation in each run, so figures of different runs can be
        // compared.
        QRandomGenerator random(20260501);
        // Fisher-Yates shuffle: bounded(i + 1) yields 0 to i, so a row may also keep its place.
        for (qsizetype i = shuffled.size() - 1; i > 0; --i)
            shuffled.swapItemsAt(i, random.bounded(i + 1));
        // Drops the first size / 10 rows: of 1,000, rows 100 to 999 remain.
        const QList<Row> lastNine = before.mid(size / 10);

        const std::pair<const char *, const QList<Row> *> changes[] = {
            {"one changed row", &oneChanged}, {"shuffle", &shuffled}, {"removal of first tenth", &lastNine}};
        for (const auto &[name, after] : changes) {
            const Timing oldTime = timeRounds(rounds, before, *after, true);
            const Timing newTime = timeRounds(rounds, before, *after, false);
            // A ratio above 1 means the new diff is faster: 12 ms against 3 ms prints 4.0x.
            std::printf("%7d  %-22s  %9.3f / %7.3f  %9.3f / %7.3f  %7.1fx  %d+%d / %d+%d\n", size, name, oldTime.median,
                        oldTime.worst, newTime.median, newTime.worst, oldTime.median / newTime.median,
                        oldTime.seen.structural, oldTime.seen.changed, newTime.seen.structural, newTime.seen.changed);
            // Shows each row once it is measured, and keeps it from being lost in the buffer if a
            // later check aborts the program.
            std::fflush(stdout);
        }
    }
    return 0;
}
