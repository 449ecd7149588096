#pragma once

// The app's claim page as a newcomer meets it, for tests that claim a running hub simulator: the
// page opened on the wizard's claim stage over a real hub store, and the check that the store
// kept a token the hub takes. Tests that use it link corvel_wizard.

#include "connection/hubapi.h"
#include "connection/hubstore.h"
#include "coroutines.h"
#include "wizard/claimhubmodel.h"
#include "wizard/wizardmodel.h"

#include <memory>

// The claim page of the wizard's current (claim) stage, saving into `store`, once it came on
// screen and its lookup for a code or a hand-over ended.
inline std::unique_ptr<ClaimHubModel> openClaimPage(WizardModel &wizard, HubStore &store)
{
    auto page = std::make_unique<ClaimHubModel>();
    page->setCallbacks(wizard.callbacks());
    page->setHubStore(&store);
    page->setDeviceName(QStringLiteral("Test computer"));
    awaitTask(page->appearAndLookUp());
    return page;
}

// Whether the hub, asked with the token the store saved for `hub`, lists `memberName` as the
// member this computer is.
inline bool savedTokenIsMember(HubStore &store, const KnownHub &hub, const QString &memberName)
{
    const std::optional<HubAPIClient> client = awaitTask(store.client(hub));
    if (!client || !client->token)
        return false;
    for (const HubMember &member : awaitTask(client->members())) {
        if (member.name == memberName && member.isSelfMember())
            return true;
    }
    return false;
}
