#include "wizard/wizarddonemodel.h"
#include "wizard/wizardservices.h"

#include "connection/hubapi.h"
#include "platform/cancellation.h"

#include <QtQml/qqmlextensionplugin.h>

// The done page shows the hub's Wi-Fi networks card (module Corvel.HubTabs, over Corvel.HubPage).
// Importing their static plugins here, in a file every user of the done page links, makes the
// modules available wherever the wizard's module is.
Q_IMPORT_QML_PLUGIN(Corvel_HubPagePlugin)
Q_IMPORT_QML_PLUGIN(Corvel_HubTabsPlugin)

WizardDoneModel::WizardDoneModel(QObject *parent) : QObject(parent) { }

void WizardDoneModel::setCallbacks(StageCallbacks *callbacks)
{
    m_callbacks = callbacks;
    m_stage = callbacks ? callbacks->stage() : WizardStage();
    emit inputsChanged();
    emit wifiChanged();
}

void WizardDoneModel::setHubStore(HubStore *store)
{
    if (m_store)
        disconnect(m_store, nullptr, this, nullptr);
    m_store = store;
    if (m_store)
        connect(m_store, &HubStore::hubsChanged, this, &WizardDoneModel::wifiChanged);
    emit inputsChanged();
    emit wifiChanged();
    // A store handed over after the page came on screen: ask the hub now.
    if (m_appeared)
        loadWiFiCapability();
}

WizardServices *WizardDoneModel::wizardServices() const
{
    return m_wizardServices;
}

void WizardDoneModel::setWizardServices(WizardServices *services)
{
    if (m_wizardServices == services)
        return;
    m_wizardServices = services;
    setHubStore(services ? services->hubStore() : nullptr);
}

std::optional<KnownHub> WizardDoneModel::knownHub() const
{
    if (!m_store || m_stage.hubID.isEmpty())
        return std::nullopt;
    return m_store->hub(m_stage.hubID);
}

QVariant WizardDoneModel::knownHubValue() const
{
    const std::optional<KnownHub> hub = knownHub();
    return hub ? QVariant::fromValue(*hub) : QVariant();
}

QString WizardDoneModel::message()
{
    return QStringLiteral("Open the Vantory app on your iPhone and add a hub home — the hub will appear automatically on "
                          "the same network. Its members, Zigbee pairing, and AI settings are on its page here, in the "
                          "sidebar.");
}

QString WizardDoneModel::wifiIntro()
{
    return QStringLiteral("Taking this hub somewhere else? Add that place's Wi-Fi now. It stays on this network, and "
                          "joins the other one when it gets there. It's on the hub's page later, too.");
}

void WizardDoneModel::openHub()
{
    if (m_callbacks)
        m_callbacks->openHub();
}

void WizardDoneModel::restart()
{
    if (m_callbacks)
        m_callbacks->restart();
}

void WizardDoneModel::appear()
{
    m_appeared = true;
    loadWiFiCapability();
}

void WizardDoneModel::setWiFi(std::optional<HubWiFiCapability> capability)
{
    if (capability == m_wifi)
        return;
    m_wifi = std::move(capability);
    emit wifiChanged();
}

QCoro::Task<> WizardDoneModel::loadWiFiCapability()
{
    if (m_loadedOnce && m_loadedFor == m_stage.hubID)
        co_return;
    QPointer<WizardDoneModel> self(this);
    const std::optional<KnownHub> hub = knownHub();
    if (!hub)
        co_return; // no request; a store handed over later asks again
    m_loadedOnce = true;
    m_loadedFor = m_stage.hubID;
    try {
        const std::optional<HubAPIClient> client = co_await m_store->client(*hub);
        if (!self || !client)
            co_return;
        const HubInfo info = co_await client->boundTo(this).hubInfo();
        if (!self)
            co_return;
        setWiFi(info.wifiNetworks);
    } catch (...) {
        // Any failure hides the section, without a word.
        if (isCancellation(std::current_exception()) || !self)
            co_return;
        setWiFi(std::nullopt);
    }
}
