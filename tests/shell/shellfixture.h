/*
 * Builds the hub records and service announcements a shell test needs and connects them to a store
 * and a browser. The constructor of ShellFixture saves the hubs before it creates the store over
 * the same folder. Services are fed in later through announce, which starts the browser and then
 * passes the results to the fake source behind it.
 */
#pragma once

// A claimed-hub store over a temporary folder, filled by writing "hubs.json" as the app writes
// it, beside the sidebar's monitor and a browser over a scripted DNS-SD source.

#include "connection/bonjourbrowser.h"
#include "connection/hubstatusmonitor.h"
#include "connection/hubstore.h"
#include "platform/avahifake.h"
#include "records/text.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <memory>

// An empty name becomes "Hub " plus the id, so id "a" gives "Hub a". The creation time is fixed,
// which keeps records made with the same arguments alike.
inline KnownHub savedHub(const QString &id, const QString &name = {}, const QString &host = QStringLiteral("127.0.0.1"),
                         int port = 8420)
{
    KnownHub h;
    h.hubID = id;
    h.name = name.isEmpty() ? QStringLiteral("Hub ") + id : name;
    h.host = host;
    h.port = port;
    h.memberName = QStringLiteral("Computer");
    h.createdAt = QDateTime(QDate(2026, 12, 1), QTime(9, 0), Qt::UTC);
    return h;
}

inline bool writeHubsFile(const QString &folder, const QList<KnownHub> &hubs)
{
    QJsonArray list;
    for (const KnownHub &h : hubs) {
        list.append(QJsonObject{{QStringLiteral("hubID"), h.hubID},
                                {QStringLiteral("name"), h.name},
                                {QStringLiteral("host"), h.host},
                                {QStringLiteral("port"), h.port},
                                {QStringLiteral("memberName"), h.memberName},
                                {QStringLiteral("createdAt"), formatHubTimestamp(h.createdAt)}});
    }
    QFile f(folder + QStringLiteral("/hubs.json"));
    // Even an empty list writes the brackets of an array, so the count is above 0 for it too;
    // false means the file could not be opened or written.
    return f.open(QIODevice::WriteOnly) && f.write(QJsonDocument(list).toJson()) > 0;
}

inline QStringList idsOf(const QList<KnownHub> &hubs)
{
    QStringList ids;
    for (const KnownHub &h : hubs)
        ids.append(h.hubID);
    return ids;
}

inline DnsSdResult announcement(const QString &name, QList<QByteArray> txt)
{
    DnsSdResult r;
    r.name = name;
    r.type = QStringLiteral("_vantory._tcp");
    r.domain = QStringLiteral("local");
    r.txt = std::move(txt);
    return r;
}

struct ShellFixture
{
    // Declared first and so destroyed last: the folder outlives the objects built over it.
    QTemporaryDir dir;
    std::unique_ptr<HubStore> store;
    // Owned by browser; the pointer is good only as long as that object lives.
    FakeDnsSdSource *source = nullptr;
    std::unique_ptr<BonjourBrowser> browser;
    std::unique_ptr<HubStatusMonitor> statuses;

    explicit ShellFixture(const QList<KnownHub> &hubs = {})
    {
        writeHubsFile(dir.path(), hubs);
        store = std::make_unique<HubStore>(dir.path(), TokenStore());
        auto fake = std::make_unique<FakeDnsSdSource>();
        // Taken before the move below, which leaves fake empty.
        source = fake.get();
        browser = std::make_unique<BonjourBrowser>(std::move(fake));
        statuses = std::make_unique<HubStatusMonitor>();
    }

    QString hubsFile() const { return dir.path() + QStringLiteral("/hubs.json"); }

    // Announces these services, browsing first if needed.
    void announce(const QList<DnsSdResult> &results)
    {
        browser->start();
        source->announce(results);
    }
};
