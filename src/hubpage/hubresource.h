#pragma once

// HubResource<T>: one value a card reads from its hub, with the state QML shows around it.
//
// Contract.
//   - reload() asks the hub again: the client comes from the card's HubSession (waiting for a
//     client being read after a move, and for the hub to say who it is), the request is bound to
//     the resource, and `loading` holds from the call until the newest request has ended.
//   - An answer replaces `value`, sets `loaded` and clears `error`.
//   - A failure keeps the last good `value` and sets `error` to one sentence: the resource's
//     wording (setWording: a lead-in such as "Corvel couldn't read the API keys. ", and optionally
//     the card's own description of the hub's refusals) over hubErrorSentence().
//   - A request overtaken by a newer reload() is dropped whatever it brings; a cancelled one
//     (OperationCancelled) ends in silence: no value, no sentence. When the resource (with its
//     card model) is destroyed, its requests are aborted and nothing is written.
//   - Without a session, or when the session gives no client (the hub is no longer saved, its
//     address makes no URL, or another hub answers there), reload() asks nothing and changes
//     nothing.
//   - `changed` is the one change signal, for every property.
//
// The value is C++ only (a template cannot be a QObject of its own); the card model exposes
// it in its own typed properties or row model, and hands the resource itself to QML for
// `loading`, `loaded`, `error` and reload() (QML type HubResource, from Corvel.HubPage).
//
//     class KeysCardModel : public QObject {
//         ...
//         Q_PROPERTY(HubResourceBase *keysRead READ keysRead CONSTANT)
//         Q_PROPERTY(int keyCount READ keyCount NOTIFY keysChanged)
//         HubResource<std::optional<QList<HubApiKey>>> m_keys{this, [](const HubAPIClient &c) { return c.apiKeys(); }};
//     };
//     // constructor:
//     m_keys.setWording({u"Corvel couldn't read this hub's API keys. "_s});
//     connect(&m_keys, &HubResourceBase::changed, this, &KeysCardModel::keysChanged);
//     // when the session is handed in:  m_keys.setSession(session); m_keys.reload();
//
// A page whose load is several requests in a row (or that writes fields of its own) uses
// HubRequestSeries and HubRequestTicket directly (hubread.h); this class is built on them.

#include "hubpage/hubread.h"
#include "hubpage/hubsession.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <optional>

class HubResourceBase : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(HubResource)
    QML_UNCREATABLE("A card model makes its own reads.")
    Q_PROPERTY(bool loading READ isLoading NOTIFY changed)
    Q_PROPERTY(bool loaded READ isLoaded NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)

public:
    bool isLoading() const { return m_loading; }
    // A value has arrived at least once.
    bool isLoaded() const { return m_loaded; }
    // The sentence of the last failure; empty after an answer and before any failure.
    QString error() const { return m_error; }

    HubSession *session() const { return m_session; }
    // The session whose client the reads use. Another session drops the requests in flight and
    // forgets the value (it belonged to another hub); the same one changes nothing.
    void setSession(HubSession *session);
    void setWording(HubFailureWording wording) { m_wording = std::move(wording); }

    // Asks the hub again (see the contract).
    Q_INVOKABLE void reload() { load(); }
    // The same, for callers that wait for the end of this request (tests, a page's first load).
    virtual QCoro::Task<> load() = 0;

signals:
    void changed();

protected:
    explicit HubResourceBase(QObject *parent) : QObject(parent), m_reads(this) { }

    // Marks the start of a read; the ticket says later whether its end still counts.
    HubRequestTicket begin();
    // The ends of a current read.
    void finishAnswered();
    void finishFailed(const QString &sentence);
    void finishSilently();
    virtual void forgetValue() = 0;

    HubRequestSeries m_reads;
    QPointer<HubSession> m_session;
    HubFailureWording m_wording;

private:
    bool m_loading = false;
    bool m_loaded = false;
    QString m_error;
};

template <typename T>
class HubResource : public HubResourceBase
{
public:
    using Request = std::function<QCoro::Task<T>(const HubAPIClient &)>;

    HubResource(QObject *parent, Request request) : HubResourceBase(parent), m_request(std::move(request)) { }

    // The last good answer; none before the first.
    const std::optional<T> &value() const { return m_value; }

    QCoro::Task<> load() override
    {
        const HubRequestTicket read = begin();
        QPointer<HubSession> session = m_session;
        const Request request = m_request;
        const HubFailureWording wording = m_wording;
        std::optional<HubAPIClient> client;
        if (session)
            client = co_await session->awaitClient(this);
        if (!read.isCurrent())
            co_return; // destroyed, or overtaken while the client was read
        if (!client) {
            finishSilently();
            co_return;
        }
        HubRequestResult<T> result = co_await read.run(*client, request, wording);
        if (!read.isCurrent())
            co_return;
        if (result.answered()) {
            m_value = std::move(result.value);
            finishAnswered();
        } else if (result.failed()) {
            finishFailed(result.sentence);
        } else {
            finishSilently();
        }
    }

protected:
    void forgetValue() override { m_value.reset(); }

private:
    Request m_request;
    std::optional<T> m_value;
};
