#pragma once

// HubWiFiNetworksCardModel: the card that lists the Wi-Fi networks a hub knows, adds the Wi-Fi of
// the place the hub is going and makes the hub forget a network. It is built on the hub page's
// Overview (full size) and on the set-up wizard's last page (compact), and reads and changes the
// hub's Wi-Fi settings itself with a client the hub store gives for the hub.
//
// Contract.
//   - Inputs: `hub` (the saved hub; its id keys the reads), `capability` ({available, reason}
//     from the hub's info), `canManage`, `compact`, and `hubStore`. On the hub page, `page` hands
//     in the hub, the store and the capability at once and follows them.
//   - appear() reads the settings, and so does every later change of the hub id. A read that
//     fails (or answers 404) never hides a list read before; with nothing read, the card says it
//     couldn't read the networks. Reads run beside changes; a newer read overtakes an older one,
//     a change's answer overtakes every read still on its way, and answers for an earlier hub id
//     are dropped, so an older list never replaces a newer one.
//   - On the hub page the client is the page's session's (it goes only to the saved hub); on the
//     set-up wizard, the hub store's.
//   - One add or removal at a time (`busy`, set before the first wait). Changes go to the hub even
//     when the card goes meanwhile (the hub then has the whole request); what they write back goes
//     through a guarded pointer, so a card that has gone is left alone.
//   - An answer that reports a pending change reads the settings once more after
//     `Services::pendingReread` (5 s on the boot clock). The wait is the card's: it ends when the
//     card goes, and a card that has gone reads nothing.
//   - `error` and `notice` are one sentence each; the status line shows the error when both could.
//
// The password. It is handed in by setDraftPassphrase() from the form's secure field and kept in
// this object only, never as a property: QML sees only whether one is typed. It is sent exactly
// as typed and wiped (its characters overwritten where this object holds the only copy) after
// every add, on Cancel and when the card goes; passphraseCleared() tells the field to empty itself.
// It is never logged.

#include "connection/hubapiclient.h"
#include "connection/keyedrowsmodel.h"
#include "hubpage/hubread.h"
#include "platform/sleepfor.h"
#include "records/hubinfo.h"
#include "records/hubs.h"
#include "records/wifi.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

class HubPageModel;
class HubStore;
Q_MOC_INCLUDE("hubpage/hubpagemodel.h")

// The networks in the hub's order, keyed by their id.
class HubWiFiNetworkRows : public KeyedRowsModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by HubWiFiNetworksCardModel")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        IdentityRole = Qt::UserRole + 1,
        SsidRole,
        ConnectedRole,
        RemoveNameRole, // the Remove button's accessible name: "Remove " + ssid
    };
    Q_ENUM(Role)

    using KeyedRowsModel::KeyedRowsModel;

    int count() const override { return int(m_rows.size()); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<HubWiFiNetwork> &rows() const { return m_rows; }
    void setRows(const QList<HubWiFiNetwork> &rows);

private:
    QList<HubWiFiNetwork> m_rows;
};

// The card's fixed words.
struct HubWiFiTexts
{
    Q_GADGET
    QML_VALUE_TYPE(hubWiFiTexts)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString explanation MEMBER explanation CONSTANT)
    Q_PROPERTY(QString connected MEMBER connected CONSTANT)
    Q_PROPERTY(QString remove MEMBER remove CONSTANT)
    Q_PROPERTY(QString connectedNote MEMBER connectedNote CONSTANT)
    Q_PROPERTY(QString addANetwork MEMBER addANetwork CONSTANT)
    Q_PROPERTY(QString networkName MEMBER networkName CONSTANT)
    Q_PROPERTY(QString namePrompt MEMBER namePrompt CONSTANT)
    Q_PROPERTY(QString password MEMBER password CONSTANT)
    Q_PROPERTY(QString passwordPrompt MEMBER passwordPrompt CONSTANT)
    Q_PROPERTY(QString passwordFootnote MEMBER passwordFootnote CONSTANT)
    Q_PROPERTY(QString hiddenNetwork MEMBER hiddenNetwork CONSTANT)
    Q_PROPERTY(QString hiddenHelp MEMBER hiddenHelp CONSTANT)
    Q_PROPERTY(QString cancel MEMBER cancel CONSTANT)
    Q_PROPERTY(QString removalMessage MEMBER removalMessage CONSTANT)

public:
    QString title = QStringLiteral("Wi-Fi networks");
    QString explanation = QStringLiteral(
        "The hub joins any network it knows, preferring the one it used last. Add the Wi-Fi of the place it's going "
        "before you unplug it — nothing changes here, and it joins the new one when it gets there.");
    QString connected = QStringLiteral("Connected");
    QString remove = QStringLiteral("Remove");
    QString connectedNote = QStringLiteral(
        "The network it's on now can't be removed from here — without it, nothing could reach the hub to undo that.");
    QString addANetwork = QStringLiteral("Add a Network…");
    QString networkName = QStringLiteral("Network name");
    QString namePrompt = QStringLiteral("The Wi-Fi where the hub is going");
    QString password = QStringLiteral("Password");
    QString passwordPrompt = QStringLiteral("Wi-Fi password");
    QString passwordFootnote = QStringLiteral("Turned into this network's key before the hub stores it, and never shown again.");
    QString hiddenNetwork = QStringLiteral("Hidden network");
    QString hiddenHelp = QStringLiteral("Only if it never shows up in Wi-Fi lists, so you type its name to join it.");
    QString cancel = QStringLiteral("Cancel");
    QString removalMessage = QStringLiteral("The hub won't join it any more. You can add it again with its password.");
};

class HubWiFiNetworksCardModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // Inputs.
    Q_PROPERTY(HubPageModel *page READ page WRITE setPage NOTIFY inputsChanged)
    Q_PROPERTY(QObject *hubStore READ hubStoreObject WRITE setHubStoreObject NOTIFY inputsChanged)
    Q_PROPERTY(QVariant hub READ hubValue WRITE setHubValue NOTIFY inputsChanged)           // a KnownHub
    Q_PROPERTY(QVariant capability READ capabilityValue WRITE setCapabilityValue NOTIFY inputsChanged) // {available, reason}
    Q_PROPERTY(bool canManage READ canManage WRITE setCanManage NOTIFY inputsChanged)
    Q_PROPERTY(bool compact READ isCompact WRITE setCompact NOTIFY inputsChanged)
    Q_PROPERTY(HubWiFiTexts texts READ texts CONSTANT)
    // What the card shows.
    Q_PROPERTY(bool available READ isAvailable NOTIFY inputsChanged)
    Q_PROPERTY(QString unavailableMessage READ unavailableMessage NOTIFY inputsChanged)
    Q_PROPERTY(bool showsExplanation READ showsExplanation NOTIFY inputsChanged)
    Q_PROPERTY(HubWiFiNetworkRows *networks READ networks CONSTANT)
    Q_PROPERTY(bool loadFailed READ loadFailed NOTIFY settingsChanged)
    Q_PROPERTY(QString listMessage READ listMessage NOTIFY settingsChanged) // empty while rows show
    Q_PROPERTY(bool showsConnectedNote READ showsConnectedNote NOTIFY settingsChanged)
    Q_PROPERTY(bool atLimit READ atLimit NOTIFY settingsChanged)
    Q_PROPERTY(QString limitMessage READ limitMessage NOTIFY settingsChanged)
    Q_PROPERTY(bool joinsOnly24GHz READ joinsOnly24GHz NOTIFY settingsChanged)
    Q_PROPERTY(QString nameFootnote READ nameFootnote NOTIFY settingsChanged)
    // The add form.
    Q_PROPERTY(bool isAdding READ isAdding NOTIFY formChanged)
    Q_PROPERTY(QString draftSSID READ draftSSID WRITE setDraftSSID NOTIFY formChanged)
    Q_PROPERTY(bool draftHidden READ draftHidden WRITE setDraftHidden NOTIFY formChanged)
    Q_PROPERTY(bool hasPassphrase READ hasPassphrase NOTIFY formChanged)
    Q_PROPERTY(QString draftProblem READ draftProblemText NOTIFY formChanged)
    Q_PROPERTY(QString formProblem READ formProblem NOTIFY formChanged) // beside the buttons
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY formChanged)
    Q_PROPERTY(QString addButtonTitle READ addButtonTitle NOTIFY formChanged)
    Q_PROPERTY(bool busy READ isBusy NOTIFY formChanged)
    // The status line and the removal dialog.
    Q_PROPERTY(QString error READ error NOTIFY statusChanged)
    Q_PROPERTY(QString notice READ notice NOTIFY statusChanged)
    Q_PROPERTY(bool asksRemoval READ asksRemoval NOTIFY removalChanged)
    Q_PROPERTY(QString removalTitle READ removalTitle NOTIFY removalChanged)

public:
    struct Services
    {
        // A client for the saved hub; unset: the page's session on the hub page, the card's hub
        // store (HubStore::client) elsewhere.
        std::function<QCoro::Task<std::optional<HubAPIClient>>(KnownHub)> client;
        // Waits on the boot clock; the wait ends (OperationCancelled) when `context` goes.
        std::function<QCoro::Task<>(std::chrono::milliseconds, QPointer<QObject> context)> sleep =
            [](std::chrono::milliseconds duration, QPointer<QObject> context) { return sleepFor(duration, context); };
        std::chrono::milliseconds pendingReread{5000};
    };

    explicit HubWiFiNetworksCardModel(QObject *parent = nullptr);
    explicit HubWiFiNetworksCardModel(Services services, QObject *parent = nullptr);
    ~HubWiFiNetworksCardModel() override;

    HubPageModel *page() const;
    void setPage(HubPageModel *page);
    HubStore *hubStore() const;
    QObject *hubStoreObject() const;
    void setHubStoreObject(QObject *store);
    void setHubStore(HubStore *store);
    const std::optional<KnownHub> &hub() const { return m_hub; }
    QVariant hubValue() const;
    void setHubValue(const QVariant &hub);
    void setHub(std::optional<KnownHub> hub);
    const HubWiFiCapability &capability() const { return m_capability; }
    QVariant capabilityValue() const;
    void setCapabilityValue(const QVariant &capability);
    void setCapability(HubWiFiCapability capability);
    bool canManage() const { return m_canManage; }
    void setCanManage(bool canManage);
    bool isCompact() const { return m_compact; }
    void setCompact(bool compact);
    static HubWiFiTexts texts() { return {}; }

    bool isAvailable() const { return m_capability.available; }
    QString unavailableMessage() const;
    bool showsExplanation() const { return isAvailable() && !m_compact; }
    HubWiFiNetworkRows *networks() { return &m_rows; }
    const QList<HubWiFiNetwork> &networkRows() const { return m_rows.rows(); }
    const std::optional<HubWiFiSettings> &settings() const { return m_settings; }
    bool loadFailed() const { return m_loadFailed; }
    QString listMessage() const;
    bool showsConnectedNote() const;
    bool atLimit() const { return m_settings && m_settings->isFull(); }
    QString limitMessage() const;
    bool joinsOnly24GHz() const { return m_settings && m_settings->joinsOnly24GHz(); }
    QString nameFootnote() const;

    bool isAdding() const { return m_adding; }
    QString draftSSID() const { return m_draftSSID; }
    void setDraftSSID(const QString &ssid);
    bool draftHidden() const { return m_draftHidden; }
    void setDraftHidden(bool hidden);
    bool hasPassphrase() const { return !m_draftPassphrase.isEmpty(); }
    std::optional<QString> draftProblem() const;
    QString draftProblemText() const { return draftProblem().value_or(QString()); }
    QString formProblem() const;
    bool canSubmit() const { return !m_busy && !draftProblem(); }
    QString addButtonTitle() const;
    bool isBusy() const { return m_busy; }

    QString error() const { return m_error; }
    QString notice() const { return m_notice; }
    bool asksRemoval() const { return m_pendingRemoval.has_value(); }
    QString removalTitle() const;
    const std::optional<HubWiFiNetwork> &pendingRemoval() const { return m_pendingRemoval; }

    // The card came on screen: reads the settings.
    Q_INVOKABLE void appear();
    // The form's secure field hands in what is typed; a non-empty password clears the error.
    Q_INVOKABLE void setDraftPassphrase(const QString &passphrase);
    Q_INVOKABLE void startAdding();
    Q_INVOKABLE void cancelAdding();
    // Sends the typed network (in a task of its own) unless busy or the network has a problem.
    Q_INVOKABLE void submitForm();
    // Return in the name field: sends when a password is typed, else asks for the password field.
    Q_INVOKABLE void returnInName();
    // A row's Remove asks for confirmation; the dialog confirms or dismisses.
    Q_INVOKABLE void askToRemove(const QString &networkID);
    Q_INVOKABLE void dismissRemoval();
    Q_INVOKABLE void confirmRemoval();

    // The steps themselves, returning when done (for tests and for the steps above).
    QCoro::Task<> load();
    QCoro::Task<> add();
    QCoro::Task<> remove(HubWiFiNetwork network);
    QCoro::Task<> rereadAfterPendingChange();

signals:
    void inputsChanged();
    void settingsChanged();
    void formChanged();
    void statusChanged();
    void removalChanged();
    // For the view: move the focus into the name or the password field.
    void focusName();
    void focusPassword();
    // For the view: empty the secure field.
    void passphraseCleared();

private:
    QCoro::Task<std::optional<HubAPIClient>> clientFor(KnownHub hub);
    QCoro::Task<std::optional<HubAPIClient>> beginChange();
    void followPage();
    void hubIdentityMaybeChanged(const QString &before);
    void setSettings(HubWiFiSettings settings);
    void setChangedSettings(HubWiFiSettings settings);
    void setLoadFailed(bool failed);
    void setBusy(bool busy);
    void setStatus(QString error, QString notice);
    void clearPassphrase();
    void clearForm();

    Services m_services;
    QPointer<HubPageModel> m_page;
    QPointer<HubStore> m_store;
    std::optional<KnownHub> m_hub;
    HubWiFiCapability m_capability;
    bool m_canManage = false;
    bool m_compact = false;
    bool m_appeared = false;
    HubRequestSeries m_reads{this}; // the settings: a newer read, a change's answer or a new hub id overtakes

    HubWiFiNetworkRows m_rows;
    std::optional<HubWiFiSettings> m_settings;
    bool m_loadFailed = false;
    bool m_adding = false;
    QString m_draftSSID;
    QString m_draftPassphrase;
    bool m_draftHidden = false;
    bool m_busy = false;
    QString m_error;
    QString m_notice;
    std::optional<HubWiFiNetwork> m_pendingRemoval;
};
