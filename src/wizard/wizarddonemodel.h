#pragma once

// WizardDoneModel: the page of the wizard's done stage. It says that the claimed hub is ready,
// offers to open it or to set up another hub, and, when the hub says it can manage the Wi-Fi
// networks of its machine, offers to add the networks of other places at once.
//
// The page reads the hub store and asks the saved hub once (GET api/v1/hub with the saved token)
// whether it can manage Wi-Fi networks; a hub that is not saved, cannot be reached, refuses or
// answers something unreadable simply leaves that section out. It writes nothing. The request
// belongs to the page and ends with it.

#include "connection/hubstore.h"
#include "records/hubinfo.h"
#include "records/hubs.h"
#include "wizard/wizardmodel.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

class WizardServices;
Q_MOC_INCLUDE("wizard/wizardservices.h")

class WizardDoneModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(StageCallbacks *callbacks READ callbacks WRITE setCallbacks NOTIFY inputsChanged)
    // The app's hub store comes with the page's services.
    Q_PROPERTY(WizardServices *services READ wizardServices WRITE setWizardServices NOTIFY inputsChanged)
    Q_PROPERTY(QString title READ title NOTIFY inputsChanged)
    Q_PROPERTY(QString message READ message CONSTANT)
    Q_PROPERTY(QString openLabel READ openLabel NOTIFY inputsChanged)
    Q_PROPERTY(QString restartLabel READ restartLabel CONSTANT)
    Q_PROPERTY(bool hasJourney READ hasJourney NOTIFY inputsChanged)
    Q_PROPERTY(int journey READ journeyValue NOTIFY inputsChanged)
    Q_PROPERTY(int verticalSpace READ verticalSpace NOTIFY inputsChanged)
    Q_PROPERTY(QString logsHost READ logsHost NOTIFY inputsChanged)
    Q_PROPERTY(bool showsLogs READ showsLogs NOTIFY inputsChanged)
    Q_PROPERTY(bool showsWiFi READ showsWiFi NOTIFY wifiChanged)
    Q_PROPERTY(QString wifiLabel READ wifiLabel CONSTANT)
    Q_PROPERTY(QString wifiIntro READ wifiIntro CONSTANT)
    Q_PROPERTY(QVariant knownHub READ knownHubValue NOTIFY wifiChanged)
    Q_PROPERTY(QString wifiReason READ wifiReason NOTIFY wifiChanged)
    // The hub store, for the Wi-Fi networks card's own requests.
    Q_PROPERTY(QObject *hubStore READ hubStoreObject NOTIFY inputsChanged)
    Q_PROPERTY(QString notice READ notice NOTIFY inputsChanged)

public:
    explicit WizardDoneModel(QObject *parent = nullptr);

    StageCallbacks *callbacks() const { return m_callbacks; }
    void setCallbacks(StageCallbacks *callbacks);
    HubStore *hubStore() const { return m_store; }
    QObject *hubStoreObject() const { return m_store.data(); }
    void setHubStore(HubStore *store);
    WizardServices *wizardServices() const;
    void setWizardServices(WizardServices *services);

    const WizardStage &stage() const { return m_stage; }
    // The saved hub with the stage's hub id, when there is one.
    std::optional<KnownHub> knownHub() const;
    const std::optional<HubWiFiCapability> &wifiCapability() const { return m_wifi; }

    QString title() const { return m_stage.hubName + QStringLiteral(" is ready"); }
    static QString message();
    QString openLabel() const { return QStringLiteral("Open ") + m_stage.hubName; }
    static QString restartLabel() { return QStringLiteral("Set Up Another Hub"); }
    bool hasJourney() const { return m_stage.journey.has_value(); }
    int journeyValue() const { return m_stage.journeyValue(); }
    int verticalSpace() const { return hasJourney() ? 40 : 60; }
    QString logsHost() const { return m_stage.host; }
    bool showsLogs() const { return !m_stage.host.isEmpty(); }
    bool showsWiFi() const { return knownHub() && m_wifi && m_wifi->available; }
    static QString wifiLabel() { return QStringLiteral("Other Wi-Fi networks"); }
    static QString wifiIntro();
    // The saved hub as a KnownHub value for the Wi-Fi card; undefined when there is none.
    QVariant knownHubValue() const;
    QString wifiReason() const { return m_wifi ? m_wifi->reason.value_or(QString()) : QString(); }
    // The store's sentence when the hub could not be written to "hubs.json"; empty otherwise.
    QString notice() const { return m_stage.notice; }

    Q_INVOKABLE void openHub();
    Q_INVOKABLE void restart();
    // Coming on screen: asks the hub about Wi-Fi networks (once per hub id).
    Q_INVOKABLE void appear();
    // The same, returning when the answer has come (for tests).
    QCoro::Task<> loadWiFiCapability();

signals:
    void inputsChanged();
    void wifiChanged();

private:
    void setWiFi(std::optional<HubWiFiCapability> capability);

    QPointer<StageCallbacks> m_callbacks;
    QPointer<WizardServices> m_wizardServices;
    QPointer<HubStore> m_store;
    WizardStage m_stage;
    std::optional<HubWiFiCapability> m_wifi;
    QString m_loadedFor; // the hub id last asked about
    bool m_loadedOnce = false;
    bool m_appeared = false;
};
