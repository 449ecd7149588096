/*
 * Follows a page's header changes and turns a settled change of connection into one announcement,
 * comparing each new state with the last settled one it remembers.
 */
#include "hubpage/hubpageannouncements.h"

#include "hubpage/hubpagemodel.h"

using namespace Qt::StringLiterals;

namespace hubpageannouncements {

std::optional<QString> connectionSentence(const QString &name, HubConnection before, HubConnection after)
{
    if (before == HubConnection::Checking || after == HubConnection::Checking || before == after)
        return std::nullopt;
    return after == HubConnection::Offline ? name + u" is offline."_s : name + u" is online again."_s;
}

} // namespace hubpageannouncements

HubPageAnnouncements::HubPageAnnouncements(QObject *parent) : QObject(parent) {}

HubPageModel *HubPageAnnouncements::page() const
{
    return m_page;
}

void HubPageAnnouncements::setPage(HubPageModel *page)
{
    if (page == m_page)
        return;
    if (m_page)
        disconnect(m_page, nullptr, this, nullptr);
    m_page = page;
    // The state at attachment becomes the baseline silently: a page already offline is not
    // announced as going offline.
    m_known = m_page ? m_page->connection() : HubConnection::Checking;
    if (m_page)
        connect(m_page, &HubPageModel::headerChanged, this, &HubPageAnnouncements::headerChanged);
    emit pageChanged();
}

void HubPageAnnouncements::headerChanged()
{
    const HubConnection now = m_page->connection();
    // Checking leaves m_known alone, so online, checking, offline still announces the hub as
    // offline, while online, checking, online says nothing.
    if (now == HubConnection::Checking || now == m_known)
        return;
    const std::optional<QString> sentence = hubpageannouncements::connectionSentence(m_page->displayName(), m_known, now);
    m_known = now;
    if (sentence)
        emit announced(*sentence);
}
