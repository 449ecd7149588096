/*
 * Keeps one entry per hub id, made of its session and the objects that hold it. open() adds
 * holders, and release(), called directly or through a holder's `destroyed` signal, removes them.
 * Nothing here deletes a session straight away: release() and the destructor call end(), and
 * drop(), run by `ended`, takes out the entry and schedules the deletion.
 */
#include "hubpage/hubsessions.h"

#include "connection/hubstore.h"

#include <QQmlEngine>

HubSessions::HubSessions(HubStore *store, HubSession::Options options, QObject *parent)
    : QObject(parent), m_store(store), m_options(options)
{
}

HubSessions::~HubSessions()
{
    // Walks a copy of the keys, because end() leads to drop(), which erases from m_entries; the
    // lookup skips ids that went meanwhile.
    const QStringList ids = m_entries.keys();
    for (const QString &id : ids) {
        if (m_entries.contains(id))
            m_entries.value(id).session->end();
    }
}

HubSession *HubSessions::open(const QString &hubID, QObject *holder)
{
    if (!holder)
        return nullptr;
    auto it = m_entries.find(hubID);
    if (it == m_entries.end()) {
        if (!m_store)
            return nullptr;
        const std::optional<KnownHub> saved = m_store->hub(hubID);
        if (!saved)
            return nullptr;
        Entry entry;
        entry.session = new HubSession(m_store, *saved, m_options, this);
        QQmlEngine::setObjectOwnership(entry.session, QQmlEngine::CppOwnership);
        connect(entry.session, &HubSession::ended, this, [this, hubID] { drop(hubID); });
        it = m_entries.insert(hubID, entry);
        emit countChanged();
    }
    if (!it->holders.contains(holder)) {
        // `holder` is already partly destroyed when this runs, so it serves only as a key.
        it->holders.insert(holder, connect(holder, &QObject::destroyed, this, [this, hubID, holder] {
            release(hubID, holder);
        }));
    }
    return it->session;
}

void HubSessions::release(const QString &hubID, QObject *holder)
{
    auto it = m_entries.find(hubID);
    if (it == m_entries.end())
        return;
    const auto holding = it->holders.find(holder);
    if (holding == it->holders.end())
        return;
    disconnect(holding.value());
    it->holders.erase(holding);
    if (it->holders.isEmpty())
        it->session->end(); // ended -> drop()
}

HubSession *HubSessions::session(const QString &hubID) const
{
    const auto it = m_entries.constFind(hubID);
    return it == m_entries.cend() ? nullptr : it->session;
}

int HubSessions::holderCount(const QString &hubID) const
{
    const auto it = m_entries.constFind(hubID);
    return it == m_entries.cend() ? 0 : int(it->holders.size());
}

void HubSessions::drop(const QString &hubID)
{
    const auto it = m_entries.find(hubID);
    if (it == m_entries.end())
        return;
    const Entry entry = *it;
    // Erased before countChanged, so a handler that calls open() for this id gets a new session,
    // not the ended one.
    m_entries.erase(it);
    for (const QMetaObject::Connection &c : entry.holders)
        disconnect(c);
    // Later: `ended` is still being delivered to the session's holders.
    entry.session->deleteLater();
    emit countChanged();
}
