/*
 * Sends the request that opens or closes the hub's Zigbee network, then puts the answer on the
 * page as a deadline or keeps the failure sentence here. The open state is read from the page at
 * each call, so there is no second copy to hold in step. A settled load clears the failure through
 * the same setter that stores it.
 */
#include "hubpage/hubzigbeenetworkswitch.h"

#include "hubpage/hubpagemodel.h"
#include "hubpage/zigbeerules.h"

using namespace Qt::StringLiterals;

HubZigbeeNetworkSwitch *HubZigbeeNetworkSwitch::of(HubPageModel *page)
{
    if (!page)
        return nullptr;
    // The page's child list is the only record of the switch, so no separate map has to be cleaned
    // up when the page goes.
    if (auto *existing = page->findChild<HubZigbeeNetworkSwitch *>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new HubZigbeeNetworkSwitch(page);
}

HubZigbeeNetworkSwitch::HubZigbeeNetworkSwitch(HubPageModel *page) : QObject(page), m_page(page)
{
    // The failure goes with the next settled load.
    connect(page, &HubPageModel::loadSettled, this, [this] { setFailure({}); });
}

bool HubZigbeeNetworkSwitch::isOpen() const
{
    // Only the presence of a deadline is tested; its time is not compared with the clock here.
    return m_page && m_page->permitJoinDeadline().has_value();
}

qint64 HubZigbeeNetworkSwitch::windowSeconds() const
{
    return zigbeerules::permitJoinWindowSeconds(m_page ? m_page->info() : std::nullopt);
}

void HubZigbeeNetworkSwitch::setFailure(const QString &failure)
{
    if (failure == m_failure)
        return;
    m_failure = failure;
    emit failureChanged();
}

QCoro::Task<> HubZigbeeNetworkSwitch::setPermitJoin()
{
    if (!m_page || !m_page->session())
        co_return;
    const std::optional<HubAPIClient> client = m_page->session()->client();
    if (!client)
        co_return;
    // The direction is fixed before the wait: 0 seconds closes, and the lambda copies the number,
    // so a deadline that changes meanwhile does not alter the request.
    const qint64 seconds = isOpen() ? 0 : windowSeconds();
    const QPointer<HubZigbeeNetworkSwitch> self(this);
    const auto send = [seconds](const HubAPIClient &c) { return c.permitJoin(seconds); };
    const HubFailureWording wording{u"Corvel couldn’t change the Zigbee network. "_s, {}};
    // Bound to this switch, which lives as long as the page.
    const auto answer = co_await sendHubChange(this, *client, send, wording);
    // The page can go during the wait and take this switch with it, so self is tested before the
    // member m_page is read.
    if (!self || !m_page || answer.dropped())
        co_return;
    if (answer.answered())
        m_page->setPermitJoinDeadline(answer.value->first, answer.value->second);
    else
        setFailure(answer.sentence);
}
