/*
 * Feeds the coordinator problem card from the page's hub info, asking zigbeerules afresh at each
 * read and passing infoChanged on as changed().
 */
#include "hubpage/coordinatorproblemcardmodel.h"

#include "hubpage/hubpagemodel.h"

CoordinatorProblemCardModel::CoordinatorProblemCardModel(QObject *parent) : QObject(parent)
{
}

void CoordinatorProblemCardModel::setServices(Services services)
{
    m_services = std::move(services);
}

void CoordinatorProblemCardModel::setPage(HubPageModel *page)
{
    if (page == m_page)
        return;
    // Drops the old page's connections to this card, so its later updates no longer signal here.
    if (m_page)
        disconnect(m_page, nullptr, this, nullptr);
    m_page = page;
    if (m_page)
        connect(m_page, &HubPageModel::infoChanged, this, &CoordinatorProblemCardModel::changed);
    emit pageChanged();
    emit changed();
}

bool CoordinatorProblemCardModel::shown() const
{
    return zigbeerules::showsCoordinatorProblem(m_page ? m_page->info() : std::nullopt);
}

HubCoordinatorProblem CoordinatorProblemCardModel::problem() const
{
    // Must come first: the dereferences below rely on shown() being true only when info, zigbee
    // and problem are all present.
    if (!shown())
        return {};
    return zigbeerules::coordinatorProblemCard(*m_page->info()->zigbee->problem);
}

bool CoordinatorProblemCardModel::showsPairingCard() const
{
    return zigbeerules::showsPairingCard(m_page ? m_page->info() : std::nullopt);
}

void CoordinatorProblemCardModel::openFlasher() const
{
    const QUrl address = zigbeerules::flasherAddress();
    if (address.scheme() == QLatin1String("https"))
        m_services.openLink(address);
}
