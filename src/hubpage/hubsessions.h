#pragma once

// HubSessions: the open hubs of one main window, one HubSession per hub id.
//
// Ownership. Each window's RootController owns one registry (`RootController.hubSessions`). The
// hub page and every card of it ask the registry for the session of their hub with open(hubID,
// holder) and so share one session, one client and one event stream per hub. A session lives
// while it has holders:
//   - open() makes the session on the first call for a saved hub id and adds `holder`; a holder
//     that lets go (release(), or its destruction) is removed; when the last one is gone the
//     session ends (its stream closes) and is deleted. Selecting another hub destroys the page
//     and its cards, so nothing of a hub outlives its page; coming back opens a fresh session.
//   - forgetting the hub ends its session at once, whoever holds it: the session emits `ended`
//     with `forgotten` true (the page then closes itself) and is deleted; the registry drops it.
//   - a new address, name or claim of the same hub id keeps the session (HubSession::hub follows
//     the store).
// Holders keep the session in a QPointer: after `ended` it is deleted on the next turn of the
// event loop.
//
// Sessions belong to the registry (C++ ownership, also when QML receives them). Main thread only.

#include "hubpage/hubsession.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

class HubStore;

class HubSessions : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A window's hub sessions come from its RootController.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    // Sessions of the hubs saved in `store` (which must outlive the registry); `options` are
    // handed to every session (the app's MQTT journal, the socket's timing).
    HubSessions(HubStore *store, HubSession::Options options, QObject *parent = nullptr);
    ~HubSessions() override;

    // The session of the saved hub with this id, held for `holder`; null when the id is not
    // saved, or without a holder. Calling it again for the same holder changes nothing.
    Q_INVOKABLE HubSession *open(const QString &hubID, QObject *holder);
    // `holder` lets go of the hub's session; the last one to let go ends it.
    Q_INVOKABLE void release(const QString &hubID, QObject *holder);
    // The open session of this hub id, without holding it; null when none is open.
    HubSession *session(const QString &hubID) const;
    // How many sessions are open.
    int count() const { return int(m_entries.size()); }
    int holderCount(const QString &hubID) const;
    // The journal that feeds the sessions' sockets.
    MqttJournal *journal() const { return m_options.journal; }

signals:
    void countChanged();

private:
    struct Entry
    {
        HubSession *session = nullptr;
        QHash<QObject *, QMetaObject::Connection> holders; // each with its `destroyed` connection
    };

    void drop(const QString &hubID);

    QPointer<HubStore> m_store;
    HubSession::Options m_options;
    QHash<QString, Entry> m_entries;
};
