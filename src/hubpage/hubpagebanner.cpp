/*
 * Keeps a single banner text in step with one page. Setting a page drops the wiring to the former
 * one, follows the new page's load state and its two card switches, and reads what they hold;
 * noteFailure keeps at most one entry per card, and update chooses the text. Both setPage and
 * noteFailure end in update, which signals only when the text differs.
 */
#include "hubpage/hubpagebanner.h"

#include "hubpage/hubpagemodel.h"
#include "hubpage/hubzigbeenetworkswitch.h"
#include "hubpage/radioscardmodel.h"

HubPageBanner::HubPageBanner(QObject *parent) : QObject(parent) { }

void HubPageBanner::setPage(HubPageModel *page)
{
    if (page == m_page)
        return;
    for (const QMetaObject::Connection &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_failures.clear();
    m_page = page;
    if (page) {
        m_connections << connect(page, &HubPageModel::loadStateChanged, this, &HubPageBanner::update);
        HubRadioSwitch *radios = HubRadioSwitch::of(page);
        m_connections << connect(radios, &HubRadioSwitch::failureChanged, this,
                                 [this, radios] { noteFailure(radios, radios->failure()); });
        HubZigbeeNetworkSwitch *zigbee = HubZigbeeNetworkSwitch::of(page);
        m_connections << connect(zigbee, &HubZigbeeNetworkSwitch::failureChanged, this,
                                 [this, zigbee] { noteFailure(zigbee, zigbee->failure()); });
        // A page may arrive with failures already on it, and no signal will tell of those. The
        // Zigbee one is noted last, so it shows first when both are set.
        noteFailure(radios, radios->failure());
        noteFailure(zigbee, zigbee->failure());
    }
    emit pageChanged();
    update();
}

void HubPageBanner::noteFailure(const QObject *card, const QString &sentence)
{
    m_failures.removeIf([card](const Failure &f) { return f.card == card; });
    if (!sentence.isEmpty())
        m_failures.prepend({card, sentence});
    update();
}

void HubPageBanner::update()
{
    const QString text = !m_failures.isEmpty() ? m_failures.first().sentence : m_page ? m_page->loadError() : QString();
    if (text == m_text)
        return;
    m_text = text;
    emit textChanged();
}
