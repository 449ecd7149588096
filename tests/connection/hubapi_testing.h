#pragma once

// Shared by the endpoint tests: a client for the simulator, telling failures apart (tasks run to
// their end with awaitTask() and failureOf() from coroutines.h), and the shape of a wire-table row
// with its check.

#include "connection/hubapi.h"

#include "coroutines.h"
#include "hubsim.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <functional>
#include <vector>

using namespace Qt::StringLiterals;

namespace hubapitest {

inline const QString kOwnerToken = u"sim-token-owner"_s;

inline HubAPIClient clientFor(const HubSim &sim, std::optional<QString> token = kOwnerToken, double timeout = 5.0)
{
    return HubAPIClient(sim.baseUrl(), std::move(token), timeout);
}

// The status of a ClientError, -1 for any other failure, 0 for none.
inline int statusOf(std::exception_ptr error)
{
    if (!error)
        return 0;
    try {
        std::rethrow_exception(error);
    } catch (const HubAPIClient::ClientError &e) {
        return e.isBadStatus() ? e.status() : -1;
    } catch (...) {
        return -1;
    }
}

template <typename E>
bool isA(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const E &) {
        return true;
    } catch (...) {
        return false;
    }
}

inline SimScript answer(int status, const QByteArray &body = {}, int delayMs = 0)
{
    SimScript s;
    s.status = status;
    s.body = body;
    s.delayMs = delayMs;
    return s;
}

inline QJsonValue parseJson(const QByteArray &text)
{
    // Wrapped so that any top-level value, null included, parses.
    const QJsonDocument doc = QJsonDocument::fromJson("[" + text + "]");
    return doc.isArray() && doc.array().size() == 1 ? doc.array().at(0) : QJsonValue(QJsonValue::Undefined);
}

// One call of the wire table: what to run and what the simulator must have received.
struct WireCase
{
    const char *name;
    std::function<QCoro::Task<>(HubAPIClient)> call;
    QByteArray method;
    QString path;                // as sent, percent-encoding kept, no leading "/"
    QString query;               // as sent
    std::optional<QByteArray> body; // expected JSON (compared as values) or nothing for no body
    bool rawBody = false;        // compare the body byte for byte
    std::function<void(HubSim &)> prepare = {}; // sets the hub up before the call
};

// The rows of a wire table for a test's _data function: one row a case, holding its index.
inline void addWireRows(const std::vector<WireCase> &cases)
{
    QTest::addColumn<int>("index");
    for (size_t i = 0; i < cases.size(); ++i)
        QTest::newRow(cases[i].name) << int(i);
}

// The case of the current row of a table made by addWireRows().
inline const WireCase &currentWireCase(const std::vector<WireCase> &cases)
{
    QFETCH(int, index);
    return cases[size_t(index)];
}

template <typename T>
QCoro::Task<> drop(QCoro::Task<T> task)
{
    co_await std::move(task);
}

#define HUBAPI_CALL(expr) [](HubAPIClient c) -> QCoro::Task<> { return hubapitest::drop(expr); }

// Runs one row against a fresh simulator and checks what it received: exactly one request with
// the row's method, path, query, token and body, which the simulator accepted.
inline void checkWire(const WireCase &c)
{
    HubSim sim;
    if (c.prepare)
        c.prepare(sim);
    QVERIFY(sim.start());
    const auto error = failureOf(c.call(clientFor(sim)));
    if (error)
        QFAIL(qPrintable(u"the call failed: "_s + hubErrorSentence(error)));
    QCOMPARE(sim.requests().size(), 1);
    const SimRequest r = sim.requests().first();
    QCOMPARE(r.method, c.method);
    QCOMPARE(r.rawPath, c.path);
    QCOMPARE(r.query, c.query);
    QCOMPARE(r.header("authorization"), "Bearer " + kOwnerToken.toUtf8());
    if (!c.body) {
        QVERIFY2(r.body.isEmpty(), r.body.constData());
        QVERIFY(r.header("content-type").isEmpty());
    } else {
        QCOMPARE(r.header("content-type"), QByteArray("application/json"));
        if (c.rawBody)
            QCOMPARE(r.body, *c.body);
        else
            QCOMPARE(parseJson(r.body), parseJson(*c.body));
    }
}

// The same row without a token: every route but pairing and the hub's own description refuses.
inline void checkNeedsToken(const WireCase &c)
{
    HubSim sim;
    QVERIFY(sim.start());
    const int status = statusOf(failureOf(c.call(clientFor(sim, std::nullopt))));
    if (c.path == u"api/v1/pair"_s || c.path == u"api/v1/hub"_s)
        QCOMPARE(status, 0);
    else
        QCOMPARE(status, 401);
    QVERIFY(!sim.requests().first().headers.contains("authorization"));
}

// Claims the simulated hub with its pairing code as the set-up would, then runs the row with the
// token that pairing gave: every call works for a freshly paired computer.
inline void checkWithPairedToken(const WireCase &c)
{
    HubSim sim;
    if (c.prepare)
        c.prepare(sim);
    QVERIFY(sim.start());
    const auto paired = awaitTask(clientFor(sim, std::nullopt).pair(sim.pairingCode(), u"Study"_s, u"study-pc"_s, QUuid::createUuid()));
    // Only its maker changes a key: the paired computer stands in for the fixture's owner, whose
    // keys become its own.
    QJsonArray keys = sim.state().value(u"apiKeys"_s).toArray();
    for (qsizetype i = 0; i < keys.size(); ++i) {
        QJsonObject key = keys.at(i).toObject();
        if (key.value(u"memberId"_s).toString() == u"m-owner"_s) {
            key.insert(u"memberId"_s, paired.member.id);
            keys.replace(i, key);
        }
    }
    sim.state().insert(u"apiKeys"_s, keys);
    sim.clearRequests();
    const auto error = failureOf(c.call(clientFor(sim, paired.token)));
    if (error)
        QFAIL(qPrintable(u"the call failed: "_s + hubErrorSentence(error)));
    QCOMPARE(sim.requests().size(), 1);
    QCOMPARE(sim.requests().first().header("authorization"), "Bearer " + paired.token.toUtf8());
}

} // namespace hubapitest
