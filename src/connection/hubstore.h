#pragma once

// HubStore: the hubs this computer has claimed, in sidebar order, with their tokens.
//
// The list lives in "hubs.json" in the data folder ($XDG_DATA_HOME/vantory-corvel, folder 0700,
// file 0600): a JSON array of KnownHub objects, keys sorted, pretty printed, written whole and
// atomically after every change. Each hub's bearer token lives only in the keyring (TokenStore),
// never in the file. The store is the only place that hands out a HubAPIClient for a claimed hub.
//
// One store exists for the life of the process, on the main thread. It reads the file once, when
// it is made, and reads the keyring only when a client is asked for or a move is verified.
//
// A file that cannot be read is never overwritten: the readable elements (if any) are loaded,
// and before the first save the file is renamed aside ("hubs.json.unreadable-<time>") so that no
// claimed hub is lost to a bad element.
//
// Following a hub to a new address: follow() takes the list of hubs announced on the network and,
// for a saved hub announced at another IPv4 address or port, moves the saved record there only
// when the hub no longer answers as itself at its saved address and the machine at the new
// address proves that it holds this computer's token (HubAPIClient::verifyHubProof). The token is
// never sent to the new address.

#include "connection/hubapiclient.h"
#include "connection/tokenstore.h"
#include "records/hubs.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <optional>

class MqttJournal;

class HubStore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<KnownHub> hubs READ hubs NOTIFY hubsChanged)
    Q_PROPERTY(int count READ count NOTIFY hubsChanged)

public:
    static constexpr double kClientTimeout = 10.0;
    static constexpr double kProbeTimeout = 4.0;

    // How add() ended. `added` is false when the token could not be saved: the list is then
    // unchanged and `problem` says why and what to do; the caller still holds the token and can
    // call add() again. `problem` is also set when the hub was added but "hubs.json" could not be
    // written, so the hub would be gone after a restart.
    struct AddOutcome
    {
        bool added = false;
        bool remembered = false; // written to "hubs.json"
        QString problem;
    };

    // The store of the app: "hubs.json" in the data folder, tokens in the desktop's keyring.
    // forget() also deletes the hub's traffic from `journal` (which must outlive the store).
    explicit HubStore(MqttJournal *journal, QObject *parent = nullptr);
    // A store over another folder (created 0700 if missing) and token service; for tests.
    HubStore(const QString &folder, TokenStore tokens, MqttJournal *journal = nullptr, QObject *parent = nullptr);
    ~HubStore() override;

    const QList<KnownHub> &hubs() const { return m_hubs; }
    int count() const { return int(m_hubs.size()); }
    // The first saved hub with that id.
    std::optional<KnownHub> hub(const QString &hubID) const;
    QString fileName() const { return m_fileName; }
    // Where the unreadable "hubs.json" was put aside; empty when that never happened.
    QString keptAsideFileName() const { return m_keptAside; }
    // Whether the file read at start was (partly) unreadable.
    bool fileWasUnreadable() const { return m_unreadableOnDisk || !m_keptAside.isEmpty(); }

    // Remembers a newly claimed hub and its token. The token is saved first; only then is the
    // hub (re)placed at the end of the list, replacing any entry with the same id.
    QCoro::Task<AddOutcome> add(KnownHub hub, QString token);

    // Changes the saved name / member name of the hub with that id; nothing when it is not saved
    // or already has that value. The value is stored exactly as passed.
    Q_INVOKABLE void rename(const KnownHub &hub, const QString &name);
    Q_INVOKABLE void setMemberName(const QString &memberName, const KnownHub &hub);
    // Moves the entry at `from` to `to` (positions of the list); out-of-range or equal: nothing.
    Q_INVOKABLE void move(int from, int to);

    // Forgets every entry with the hub's id, its token and its MQTT journal. The result says
    // whether the keyring item is gone (an item that was not there counts as gone).
    QCoro::Task<TokenStore::Result> forget(KnownHub hub);

    // A client for the saved hub with this hub's id, at the address saved now (not the one in
    // the copy passed in, which may be stale after a move), with the token read from the keyring
    // (absent when it cannot be read) and a 10-second time-out. Nothing when the id is not saved
    // (any more) or its address does not form a URL.
    QCoro::Task<std::optional<HubAPIClient>> client(KnownHub hub) const;

    // Starts one verification per saved hub announced at a new IPv4 address or port; returns at
    // once. See the header comment.
    void follow(const QList<DiscoveredHub> &announced);
    // Ids of hubs whose move is being verified.
    QSet<QString> following() const { return m_following; }

    // Four dot-separated decimal numbers 0-255, without leading zeros ("010.0.0.7" is not
    // 10.0.0.7: some resolvers read it as octal).
    static bool isDottedIPv4(const QString &host);

    // Whether the hub with that id answers GET api/v1/hub at the address (no token, one try,
    // the probe time-out). False for an invalid address and on any failure.
    QCoro::Task<bool> answersAsHub(QUrl address, QString hubID) const;

    // Time-out of the two requests of a move verification; 4 seconds unless a test changes it.
    void setProbeTimeout(double seconds) { m_probeTimeout = seconds; }

    // What saveFailed() says.
    static inline const QString kSaveFailedSentence = QStringLiteral(
        "Corvel couldn’t write its list of hubs to the data folder, so this change will be lost when Corvel "
        "restarts. Check that the data folder (vantory-corvel in your data folder) can be written, then try again.");

signals:
    void hubsChanged();
    // A change made by rename, setMemberName, move, forget or a followed move is in the list
    // but could not be written to "hubs.json"; `sentence` says so and what to do.
    void saveFailed(const QString &sentence);
    // A verification started by follow() ended; `moved` tells whether the saved address changed.
    void followEnded(const QString &hubID, bool moved);

private:
    void load();
    bool save();
    bool saveOrReport();
    qsizetype indexOf(const QString &hubID) const;
    QCoro::Task<> verifyMove(QString hubID, KnownHub saved, QString host, int port);
    QCoro::Task<bool> verifyMoveSteps(QString hubID, KnownHub saved, QString host, int port);

    QList<KnownHub> m_hubs;
    QString m_folder;
    QString m_fileName;
    QSet<QString> m_following;
    TokenStore m_tokens;
    MqttJournal *m_journal = nullptr;
    double m_probeTimeout = kProbeTimeout;
    bool m_unreadableOnDisk = false; // the file on disk must be put aside before it is replaced
    QString m_keptAside;
};
