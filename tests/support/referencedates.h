#pragma once

// One table for the rule every dated record file of Corvel follows (the pending install, the
// prepared card, the known Pis): a date is a JSON number of seconds, with fraction, since
// 2001-01-01 00:00:00 UTC. A value that is no number, or names no moment of the years 1 to 9999,
// spoils the record as any other bad value does.

#include <QByteArray>
#include <QDateTime>
#include <QTest>
#include <QTimeZone>

// Columns: "number" (the JSON text of the date's value) and "moment" (what it reads as; an
// invalid QDateTime when the record must be refused).
inline void addReferenceDateRows()
{
    QTest::addColumn<QByteArray>("number");
    QTest::addColumn<QDateTime>("moment");
    const auto utc = [](int y, int mo, int d, int h, int mi, int s, int ms = 0) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), QTimeZone::utc());
    };
    QTest::addRow("the reference moment") << QByteArray("0") << utc(2001, 1, 1, 0, 0, 0);
    QTest::addRow("with a fraction") << QByteArray("100.25") << utc(2001, 1, 1, 0, 1, 40, 250);
    QTest::addRow("whole seconds") << QByteArray("787315200") << utc(2025, 12, 13, 10, 40, 0);
    QTest::addRow("before 2001") << QByteArray("-86400.5") << utc(2000, 12, 30, 23, 59, 59, 500);
    QTest::addRow("in the year 9999") << QByteArray("252423993599") << utc(9999, 12, 31, 23, 59, 59);
    // Dates that name no moment of the years 1 to 9999 would overflow on the way to milliseconds.
    QTest::addRow("just past the year 9999") << QByteArray("252423993600") << QDateTime();
    QTest::addRow("far in the future") << QByteArray("1e300") << QDateTime();
    QTest::addRow("far in the past") << QByteArray("-1e18") << QDateTime();
    QTest::addRow("as text") << QByteArray(R"("2026-01-01")") << QDateTime();
    QTest::addRow("null") << QByteArray("null") << QDateTime();
}
