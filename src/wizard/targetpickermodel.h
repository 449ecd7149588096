#pragma once

// TargetPickerModel: the first page of the wizard. It names the task, offers to carry on with an
// SSH install or a prepared card still under way (read from their record files on every
// appearance of the page), offers the two ways of setting up a new hub and lists the hubs
// announced on the network with "Claim" or "Open".
//
// Reading never changes a record file: a record that is missing, unreadable, undecodable or
// 604800 seconds old or older is simply not offered, and nothing says so. A record from the
// future (the clock was set back) is offered. Only a confirmed discard deletes a file, and only
// that record's. The page starts no work and talks to no hub; every choice goes to the wizard
// through the stage's callbacks.

#include "connection/bonjourbrowser.h"
#include "connection/hubstore.h"
#include "install/pendingpiinstall.h"
#include "provisioning/sdpreparedcard.h"
#include "wizard/foundhubsmodel.h"
#include "wizard/wizardmodel.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class WizardServices;
Q_MOC_INCLUDE("wizard/wizardservices.h")

// The texts of one resume card and of its discard confirmation.
struct ResumeCardTexts
{
    Q_GADGET
    QML_VALUE_TYPE(resumeCardTexts)
    Q_PROPERTY(QString icon MEMBER icon CONSTANT)
    Q_PROPERTY(QString step MEMBER step CONSTANT)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString message MEMBER message CONSTANT)
    Q_PROPERTY(QString discardTitle MEMBER discardTitle CONSTANT)
    Q_PROPERTY(QString discardMessage MEMBER discardMessage CONSTANT)
    Q_PROPERTY(QString discardAction MEMBER discardAction CONSTANT)
    Q_PROPERTY(QString discardLabel MEMBER discardLabel CONSTANT)
    Q_PROPERTY(QString discardKeep MEMBER discardKeep CONSTANT)

public:
    QString icon;
    QString step;
    QString title;
    QString message;
    QString discardTitle;
    QString discardMessage;
    QString discardAction;
    QString discardLabel;
    QString discardKeep;

    static ResumeCardTexts forInstall(const PendingPiInstall &install, const QDateTime &now);
    static ResumeCardTexts forCard(const SDPreparedCard &card, const QDateTime &now);
};

// The texts of one path card.
struct PathCardTexts
{
    Q_GADGET
    QML_VALUE_TYPE(pathCardTexts)
    Q_PROPERTY(QString symbol MEMBER symbol CONSTANT)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString description MEMBER description CONSTANT)
    Q_PROPERTY(QString action MEMBER action CONSTANT)

public:
    QString symbol;
    QString title;
    QString description;
    QString action;
};

class TargetPickerModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The app's browser and hub store come with the page's services.
    Q_PROPERTY(WizardServices *services READ wizardServices WRITE setWizardServices NOTIFY sourcesChanged)
    Q_PROPERTY(StageCallbacks *callbacks READ callbacks WRITE setCallbacks NOTIFY callbacksChanged)
    Q_PROPERTY(bool hasPendingInstall READ hasPendingInstall NOTIFY resumablesChanged)
    Q_PROPERTY(bool hasPendingCard READ hasPendingCard NOTIFY resumablesChanged)
    Q_PROPERTY(ResumeCardTexts installCard READ installCard NOTIFY resumablesChanged)
    Q_PROPERTY(ResumeCardTexts cardCard READ cardCard NOTIFY resumablesChanged)
    Q_PROPERTY(FoundHubsModel *found READ found CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString subtitle READ subtitle CONSTANT)
    Q_PROPERTY(QString foundHeading READ foundHeading CONSTANT)
    Q_PROPERTY(PathCardTexts sdCardPath READ sdCardPath CONSTANT)
    Q_PROPERTY(PathCardTexts runningPiPath READ runningPiPath CONSTANT)

public:
    static constexpr qint64 kResumeWindowSeconds = 604800;
    static constexpr double kStaggerBaseDelay = 0.04;

    explicit TargetPickerModel(QObject *parent = nullptr);

    BonjourBrowser *browser() const { return m_browser; }
    void setBrowser(BonjourBrowser *browser);
    HubStore *hubStore() const { return m_store; }
    void setHubStore(HubStore *store);
    WizardServices *wizardServices() const;
    void setWizardServices(WizardServices *services);
    StageCallbacks *callbacks() const { return m_callbacks; }
    void setCallbacks(StageCallbacks *callbacks);
    // The clock behind "now" (the system's UTC clock unless a test sets one).
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    bool hasPendingInstall() const { return m_pendingInstall.has_value(); }
    bool hasPendingCard() const { return m_pendingCard.has_value(); }
    const std::optional<PendingPiInstall> &pendingInstall() const { return m_pendingInstall; }
    const std::optional<SDPreparedCard> &pendingCard() const { return m_pendingCard; }
    ResumeCardTexts installCard() const;
    ResumeCardTexts cardCard() const;
    FoundHubsModel *found() { return &m_found; }

    static QString title();
    static QString subtitle();
    static QString foundHeading();
    static PathCardTexts sdCardPath();
    static PathCardTexts runningPiPath();

    // Reads both records afresh; the page calls it each time it comes on screen.
    Q_INVOKABLE void loadResumables();
    // After the user confirmed: deletes that record's file and stops offering it.
    Q_INVOKABLE void discardPendingInstall();
    Q_INVOKABLE void discardPendingCard();

    Q_INVOKABLE void openPendingInstall();
    Q_INVOKABLE void openPendingCard();
    Q_INVOKABLE void pickPi();
    Q_INVOKABLE void pickSDCard();
    // "Claim" and "Open" on a row of `found`; nothing for a row without that action.
    Q_INVOKABLE void claim(int row);
    Q_INVOKABLE void open(int row);

signals:
    void sourcesChanged();
    void callbacksChanged();
    void resumablesChanged();

private:
    QPointer<WizardServices> m_wizardServices;
    QPointer<BonjourBrowser> m_browser;
    QPointer<HubStore> m_store;
    QPointer<StageCallbacks> m_callbacks;
    std::function<QDateTime()> m_clock;
    std::optional<PendingPiInstall> m_pendingInstall;
    std::optional<SDPreparedCard> m_pendingCard;
    QDateTime m_readAt; // when the records were read: the moment their relative times are told from
    FoundHubsModel m_found;
};
