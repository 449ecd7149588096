#pragma once

// WizardServices: everything the wizard's pages reach outside themselves, handed to each page as
// its `services` property. It holds the app's shared objects (the hub store, the browser of
// announced hubs, the local-network standing; none of them owned) and each page's own services
// struct, whose empty members are the real services. The app makes one over its shared objects
// (RootController::wizardServices); a test makes its own with fakes in the page structs and
// hands it to the view it shows. Nothing here is process-wide: two wizards over two
// WizardServices never share a fake.
//
// A page that builds workers from its struct builds them anew when the object is handed in
// before the page appears, and keeps the ones it runs once shown; the shared objects it follows
// whenever they are handed in.

#include "connection/bonjourbrowser.h"
#include "connection/hubstore.h"
#include "provisioning/localnetworkaccess.h"
#include "wizard/claimhubmodel.h"
#include "wizard/piinstallmodel.h"
#include "wizard/sdfirstbootmodel.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

// Each page's own services; a page built from a WizardServices gets a copy of its struct.
struct WizardPageServices
{
    PiInstallServices piInstall;
    SDFirstBootModel::Services firstBoot = SDFirstBootModel::Services::system();
    ClaimHubServices claim;
};

class WizardServices : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the app over its shared objects, or by a test with its fakes")
    Q_PROPERTY(HubStore *hubStore READ hubStore CONSTANT)
    Q_PROPERTY(BonjourBrowser *browser READ browser CONSTANT)
    Q_PROPERTY(LocalNetworkAccess *localNetwork READ localNetwork CONSTANT)

public:
    // The app's shared objects. A page without a store knows no saved hub, without a browser no
    // announced hub, and without a standing counts the local network as clear.
    struct Shared
    {
        HubStore *hubStore = nullptr;
        BonjourBrowser *browser = nullptr;
        LocalNetworkAccess *localNetwork = nullptr;
    };

    using Pages = WizardPageServices;

    explicit WizardServices(Shared shared, Pages pages = {}, QObject *parent = nullptr);

    HubStore *hubStore() const { return m_hubStore; }
    BonjourBrowser *browser() const { return m_browser; }
    LocalNetworkAccess *localNetwork() const { return m_localNetwork; }
    const Pages &pages() const { return m_pages; }

private:
    QPointer<HubStore> m_hubStore;
    QPointer<BonjourBrowser> m_browser;
    QPointer<LocalNetworkAccess> m_localNetwork;
    Pages m_pages;
};

// Lets QML, and its lint, know the shared objects' types that pages and the shell hand around.
struct HubStoreForeign
{
    Q_GADGET
    QML_FOREIGN(HubStore)
    QML_ANONYMOUS
};

struct BonjourBrowserForeign
{
    Q_GADGET
    QML_FOREIGN(BonjourBrowser)
    QML_ANONYMOUS
};

struct LocalNetworkAccessForeign
{
    Q_GADGET
    QML_FOREIGN(LocalNetworkAccess)
    QML_ANONYMOUS
};
