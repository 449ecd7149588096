#pragma once

// One table-driven check for every record family: decode JSON text as a record, and when it
// decodes, make sure that encoding it and decoding the result gives back an equal record with an
// equal hash and the same text.

#include "records/json.h"

#include <QByteArray>
#include <QTest>
#include <QHash>
#include <QString>

#include <concepts>
#include <functional>

struct DecodeOutcome
{
    bool decoded = false;
    QString failurePath;   // where the decode failed ("HubMember.role")
    QString roundTripFault; // set when the round trip lost or changed something
    QByteArray encoded;    // compact encoding of the decoded record
};

template <typename T>
DecodeOutcome checkDecode(const QByteArray &text)
{
    DecodeOutcome out;
    try {
        const T first = json::decode<T>(text);
        out.decoded = true;
        out.encoded = json::encode(first);
        const T second = json::decode<T>(out.encoded);
        if constexpr (std::equality_comparable<T>) {
            if (!(first == second))
                out.roundTripFault = QStringLiteral("the decoded copy differs");
            else if (qHash(first) != qHash(second))
                out.roundTripFault = QStringLiteral("equal records hash differently");
        }
        if (json::encode(second) != out.encoded)
            out.roundTripFault = QStringLiteral("the second encoding differs");
    } catch (const json::DecodeError &e) {
        out.failurePath = e.path();
    }
    return out;
}

using DecodeCheck = std::function<DecodeOutcome(const QByteArray &)>;

// Runs one row of a decode table: `failurePath` empty means the text must decode; `expected`,
// when not empty, is the compact encoding the decoded record must give.
#define CORVEL_VERIFY_DECODE(checks, type, text, failurePath, expected)                              \
    do {                                                                                              \
        QVERIFY2((checks).contains(type), qPrintable(QStringLiteral("no check for ") + (type)));     \
        const DecodeOutcome outcome = (checks).value(type)(text);                                     \
        if ((failurePath).isEmpty()) {                                                                \
            QVERIFY2(outcome.decoded, qPrintable(QStringLiteral("failed at ") + outcome.failurePath)); \
            QVERIFY2(outcome.roundTripFault.isEmpty(), qPrintable(outcome.roundTripFault));           \
            if (!QByteArray(expected).isEmpty())                                                      \
                QCOMPARE(outcome.encoded, QByteArray(expected));                                      \
        } else {                                                                                      \
            QVERIFY2(!outcome.decoded, "decoded, but should have failed");                           \
            QCOMPARE(outcome.failurePath, failurePath);                                               \
        }                                                                                             \
    } while (false)

// The columns of a decode table: the record type's name in the checks, the JSON text, the path
// at which the decode must fail (empty: must decode), and the expected compact encoding.
inline void addDecodeColumns()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("failurePath");
    QTest::addColumn<QByteArray>("expected");
}

// Runs the current row of a table made with addDecodeColumns().
#define CORVEL_FETCH_AND_VERIFY_DECODE(checks)                                      \
    do {                                                                            \
        QFETCH(QString, type);                                                      \
        QFETCH(QByteArray, text);                                                   \
        QFETCH(QString, failurePath);                                               \
        QFETCH(QByteArray, expected);                                               \
        CORVEL_VERIFY_DECODE(checks, type, text, failurePath, expected);            \
    } while (false)
