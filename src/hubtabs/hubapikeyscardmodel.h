#pragma once

// HubApiKeysCardModel: the API keys card of the People & access tab (HubApiKeysCard.qml).
//
// It draws the page's key list (HubApiKeyRequests::of(page)) as two keyed row models, the
// viewer's keys and everyone else's, sorted and worded by apikeysrules.h, with the actions the
// viewer's rights allow; renews and revokes (after a confirmation) through the page's requests;
// runs the new-key form and shows the new key's secret once.
//
// Lifetime: the card's model lives as long as the card is on screen. appear() starts the refresh
// loop (a read at once, then one 30 s after each read ends, on the boot clock), which ends with
// the model. The created key and its secret live only here and go with the model; the secret is
// never a property (QML asks for it with secretText() while the panel shows) and leaves the model
// only through copySecret()/copyEnvText(), which mark the clipboard data as secret.
//
// Durations and the clock are injectable (Options) so the tests never wait for real seconds.

#include "hubpage/hubapikeyrequests.h"
#include "hubpage/hubconfirmation.h"
#include "hubtabs/apikeysrules.h"

#include "connection/keyedrowsmodel.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

class HubPageModel;
Q_MOC_INCLUDE("hubpage/hubpagemodel.h")

class HubApiKeyRowsModel : public KeyedRowsModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The key rows come from HubApiKeysCardModel.")
public:
    enum Role {
        KeyIDRole = Qt::UserRole + 1,
        NameRole,
        HintRole,        // "" when the hub gave none
        ActiveRole,
        BadgeTextRole,   // "" for no badge
        BadgeToneRole,   // a StatusBadgeTone
        AccessLineRole,
        DatesLineRole,
        NoteRole,        // "" for none
        RefusalLineRole, // "" for none
        ShowsRenewRole,
        ShowsRevokeRole,
    };
    Q_ENUM(Role)

    struct Row
    {
        HubApiKey key;
        std::optional<apikeyrules::Badge> badge;
        QString accessLine;
        QString datesLine;
        QString note;
        QString refusalLine;
        apikeyrules::RowActions actions;
        friend bool operator==(const Row &, const Row &) = default;
    };

    using KeyedRowsModel::KeyedRowsModel;
    void setRows(const QList<Row> &rows);
    const QList<Row> &rows() const { return m_rows; }
    int count() const override { return int(m_rows.size()); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<Row> m_rows;
};

class HubApiKeysCardModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

public:
    enum ListState { Reading, Failed, Empty, MineOnly, Grouped };
    Q_ENUM(ListState)
    enum Bottom { SecretPanel, Form, NewKeyButton, RoleLine };
    Q_ENUM(Bottom)
    enum Expiry { Day, Month, Year, Never };
    Q_ENUM(Expiry)

private:
    Q_PROPERTY(HubPageModel *page READ page WRITE setPage NOTIFY pageChanged)
    Q_PROPERTY(HubApiKeyRowsModel *mine READ mine CONSTANT)
    Q_PROPERTY(HubApiKeyRowsModel *others READ others CONSTANT)
    Q_PROPERTY(int listState READ listState NOTIFY changed)
    Q_PROPERTY(bool hasMine READ hasMine NOTIFY changed)
    Q_PROPERTY(QString errorLine READ errorLine NOTIFY changed)
    Q_PROPERTY(int bottom READ bottom NOTIFY changed)
    Q_PROPERTY(HubConfirmation revocation READ revocation NOTIFY changed)

    // The form.
    Q_PROPERTY(QString nameDraft READ nameDraft WRITE setNameDraft NOTIFY formChanged)
    Q_PROPERTY(bool control READ control WRITE setControl NOTIFY formChanged)
    Q_PROPERTY(int expiry READ expiry WRITE setExpiry NOTIFY formChanged)
    Q_PROPERTY(QString accessFootnote READ accessFootnote NOTIFY formChanged)
    // Offered extra permissions: {key, title, summary, on, enabled}, in the catalog's order.
    Q_PROPERTY(QVariantList extrasOffered READ extrasOffered NOTIFY formChanged)
    Q_PROPERTY(QString extrasLabel READ extrasLabel NOTIFY formChanged)
    Q_PROPERTY(bool inFlight READ inFlight NOTIFY formChanged)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY formChanged)
    Q_PROPERTY(QString formError READ formError NOTIFY formChanged)

    // The created key's panel (the secret itself: secretText()).
    Q_PROPERTY(QString createdHeading READ createdHeading NOTIFY changed)
    Q_PROPERTY(QString copied READ copied NOTIFY changed)
    Q_PROPERTY(bool copyFailed READ copyFailed NOTIFY changed)
    // The hub's integration guide, its section on AI coding agents (a web address of the build).
    Q_PROPERTY(QString agentGuideUrl READ agentGuideUrl CONSTANT)

public:
    struct Options
    {
        std::chrono::milliseconds refreshInterval{30000};
        std::chrono::milliseconds copiedMarkDuration{1400};
        std::function<QDateTime()> clock;            // now; the system clock when empty
        std::function<bool(const QString &)> copier; // the clipboard; copySecretToPasteboard when empty
        QLocale locale;
        QTimeZone zone = QTimeZone::systemTimeZone();
    };

    explicit HubApiKeysCardModel(QObject *parent = nullptr);
    ~HubApiKeysCardModel() override;

    void setOptions(Options options);
    HubPageModel *page() const { return m_page; }
    void setPage(HubPageModel *page);
    HubApiKeyRowsModel *mine() const { return m_mine; }
    HubApiKeyRowsModel *others() const { return m_others; }

    // What the page hands the card.
    apikeyrules::Viewer viewer() const;
    QStringList grantable() const;
    QString hubURL() const;

    ListState listState() const;
    bool hasMine() const { return m_mine->count() > 0; }
    QString errorLine() const { return m_errorMessage.isEmpty() ? requestsError() : m_errorMessage; }
    QString errorMessage() const { return m_errorMessage; }
    Bottom bottom() const;

    QString nameDraft() const { return m_nameDraft; }
    void setNameDraft(const QString &text);
    bool control() const { return m_control; }
    void setControl(bool control);
    int expiry() const { return m_expiry; }
    void setExpiry(int expiry);
    QString accessFootnote() const;
    QList<HubPermission> offeredExtras() const;
    QStringList draftPermissions() const;
    HubApiKeyDraft draft() const;
    QVariantList extrasOffered() const;
    QString extrasLabel() const;
    bool inFlight() const { return m_inFlight; }
    bool canSubmit() const;
    QString formError() const { return m_formError; }

    bool hasCreated() const { return m_created.has_value(); }
    QString createdHeading() const;
    Q_INVOKABLE QString secretText() const { return m_created ? m_created->secret : QString(); }
    QString envText() const;
    static QString agentGuideUrl() { return QStringLiteral("https://docs.vantory.dev/building-on-a-hub#ai-coding-agents"); }
    QString copied() const { return m_copied; }
    bool copyFailed() const { return m_copyFailed; }

    const std::optional<HubApiKey> &pendingRevoke() const { return m_pendingRevoke; }
    HubConfirmation revocation() const;

    Q_INVOKABLE void appear();
    Q_INVOKABLE void openForm();
    Q_INVOKABLE void cancelForm();
    Q_INVOKABLE void setExtra(const QString &key, bool on);
    Q_INVOKABLE void create() { sendCreate(); }
    Q_INVOKABLE void copySecret() { copyUnder(secretText(), QStringLiteral("key")); }
    Q_INVOKABLE void copyEnvText() { copyUnder(envText(), QStringLiteral("env")); }
    Q_INVOKABLE void clearCopiedMark(const QString &mark);
    Q_INVOKABLE void dismissCreated();
    Q_INVOKABLE void renew(const QString &keyID) { sendRenew(keyID); }
    Q_INVOKABLE void askToRevoke(const QString &keyID);
    Q_INVOKABLE void confirmRevoke();
    Q_INVOKABLE void dismissRevoke();

    // The refresh loop's task (for the tests to await).
    QCoro::Task<> refreshLoop();

signals:
    void pageChanged();
    void changed();
    void formChanged();

private:
    QCoro::Task<> sendCreate();
    QCoro::Task<> sendRenew(QString keyID);
    QCoro::Task<> sendRevoke(HubApiKey key);
    void copyUnder(const QString &text, const QString &mark);
    void rebuild();
    QString requestsError() const;
    std::optional<HubApiKey> keyOf(const QString &id) const;
    QList<HubPermission> catalog() const;
    apikeyrules::Moment moment() const;

    Options m_options;
    QPointer<HubPageModel> m_page;
    QPointer<HubApiKeyRequests> m_requests;
    HubApiKeyRowsModel *m_mine;
    HubApiKeyRowsModel *m_others;
    bool m_appeared = false;

    QString m_errorMessage;
    bool m_isCreating = false;
    QString m_nameDraft;
    bool m_control = false;
    QSet<QString> m_extras;
    int m_expiry = Year;
    bool m_inFlight = false;
    QString m_formError;
    std::optional<HubApiKeyCreated> m_created;
    QString m_copied;
    bool m_copyFailed = false;
    std::optional<HubApiKey> m_pendingRevoke;
};
