/*
 * Tracks loading, loaded and error around a read that begin() opens and one finish function
 * closes, provided its ticket is still current.
 */
#include "hubpage/hubresource.h"

void HubResourceBase::setSession(HubSession *session)
{
    if (session == m_session)
        return;
    m_reads.dropAll();
    m_session = session;
    forgetValue();
    m_loading = false;
    m_loaded = false;
    m_error.clear();
    emit changed();
}

HubRequestTicket HubResourceBase::begin()
{
    HubRequestTicket ticket = m_reads.next();
    // An overtaken read returns without finishing, so loading stays true across overlapping
    // reloads until the newest one ends.
    if (!m_loading) {
        m_loading = true;
        emit changed();
    }
    return ticket;
}

void HubResourceBase::finishAnswered()
{
    m_loading = false;
    m_loaded = true;
    m_error.clear();
    emit changed();
}

void HubResourceBase::finishFailed(const QString &sentence)
{
    m_loading = false;
    // m_loaded stays as it was, since an earlier value survives a failure.
    m_error = sentence;
    emit changed();
}

void HubResourceBase::finishSilently()
{
    if (!m_loading)
        return;
    m_loading = false;
    emit changed();
}
