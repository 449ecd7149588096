// The hub's AI settings.
#include "connection/hubapi.h"

using namespace Qt::StringLiterals;

QCoro::Task<HubAISettings> HubAPIClient::aiSettings() const
{
    return get<HubAISettings>(u"api/v1/settings/ai"_s);
}

// Only the fields set in the patch are sent, and the answer is decoded as the settings record.
QCoro::Task<HubAISettings> HubAPIClient::updateAISettings(const AISettingsPatch &patch) const
{
    return sendJSON<HubAISettings>(u"api/v1/settings/ai"_s, patch, "PATCH");
}
