#pragma once

// HubIdentityGuard: the rule that the token goes only to the saved hub, in one place. Every hub
// session has one (HubSession::identity()); the session's client getters (HubSession::client,
// HubSession::awaitClient) ask it before they give the client to anybody.
//
// Who answers at the saved address is asked without the token (GET "api/v1/hub"):
//   - by the page's load, as its first step (ask());
//   - by the event stream before every opening, the first, each reconnect after a drop and each
//     new set of streams (checkStream(), which the page hands to the socket);
//   - by the client getter itself when nobody has heard the hub at this address yet.
// One ask runs at a time per address: whoever asks while one runs gets its answer. Every answer
// becomes the session's `info`, also when it names another hub, and is announced (`answered`).
// The page's status monitor asks the same question on its own schedule; follow() counts its
// answers too (`probed`): a probe's answer becomes `info` when it differs from the monitor's
// last one, or when another hub has answered since.
//
// The stream. openStream(streams) is the page's wish for its tab's streams: the stream opens only
// once the hub at the address has answered as the saved hub, and closes while another hub
// answers there; the wish is applied again whenever the answer changes. Every opening of it asks
// again first (checkStream() is the socket's identity check).
//
// The client is given out only while
//   - the saved hub has answered as itself at the client's address (an ask or a probe), and
//   - the hub is not replaced: neither the monitor's last probe nor the latest answer names
//     another hub.
// A failed ask changes neither: it says nothing about who is there. A new address starts unknown.
// A standalone session (tests over fakes) vouches for its fixed client from the start.
//
// Main thread only; a child of its session.

#include "connection/hubapiclient.h"
#include "connection/hubsocket.h"

#include "records/hubinfo.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <optional>

class HubSession;
class HubStatusMonitor;

class HubIdentityGuard : public QObject
{
    Q_OBJECT

public:
    // What one ask found.
    struct Answer
    {
        enum Kind { Dropped, Failed, Itself, Another } kind = Dropped;
        QString sentence;                   // Failed: "Could not reach the hub: " and why
        std::optional<HubAPIClient> client; // Itself: the saved client this answer vouches for
    };

    explicit HubIdentityGuard(HubSession *session);

    // The page's own monitor: its probes say who answers too.
    void follow(HubStatusMonitor *monitor);
    // The streams the page's tab wants, opened only while the saved hub answers at the address.
    void openStream(const QSet<HubSocket::Stream> &streams);
    // The page goes: the wish ends and the stream closes (close code 1001).
    void closeStream();
    // The saved hub answers at `address`, on the word of whoever made the session.
    void vouchFor(const QUrl &address);

    // Another hub answers at the saved address, as the monitor's last probe or the latest answer
    // says.
    bool isReplaced() const;
    // The latest answer came from the saved hub, and it is not replaced.
    bool answersAsItself() const;
    // `client` may carry the token: the saved hub answered as itself at its address and is not
    // replaced.
    bool vouchesFor(const HubAPIClient &client) const;

    // Asks who answers at the saved client's address, or waits for the ask that runs there. The
    // wait ends (dropped) when `context`, when given, goes.
    QCoro::Task<Answer> ask(QPointer<QObject> context = {});
    // The socket's check before it opens a connection to `base`.
    QCoro::Task<HubSocket::Identity> checkStream(QUrl base);
    // The saved client once the guard vouches for it, asking first when nobody has heard the hub
    // at its address yet; none otherwise. The wait ends (none) when `context`, when given, goes.
    QCoro::Task<std::optional<HubAPIClient>> client(QPointer<QObject> context);

signals:
    // An ask was answered (also by another hub): the page adopts a new name from it.
    void answered(const HubInfo &info);
    // The monitor's probe brought a new answer (also from another hub), now the session's info.
    void probed(const HubInfo &info);
    // isReplaced(), answersAsItself() or what the guard vouches for may have changed.
    void changed();
    // The ask with this number has ended; its answer is `m_answer` while the signal is emitted.
    void askEnded(quint64 ask);

private:
    QCoro::Task<> runAsk(quint64 ask, HubAPIClient client);
    void noteAnswer(const HubInfo &info, const QUrl &address);
    void onProbe();
    void applyStream();

    HubSession *m_session;
    QPointer<HubStatusMonitor> m_monitor;
    std::optional<HubInfo> m_lastProbe; // the monitor's answer last taken
    std::optional<QSet<HubSocket::Stream>> m_streams; // the page's wish
    std::optional<QUrl> m_confirmedAt; // where the saved hub last answered as itself
    quint64 m_lastAsk = 0;             // the number of the latest ask started
    bool m_asking = false;             // the latest ask runs
    QUrl m_askingAt;                   // the address it asks
    quint64 m_answered = 0;            // the number of the latest ask that ended
    Answer m_answer;                   // its answer
};
