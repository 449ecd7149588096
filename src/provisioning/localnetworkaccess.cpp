#include "localnetworkaccess.h"

#include <QSettings>

LocalNetworkAccess::LocalNetworkAccess(QObject *parent)
    : QObject(parent)
    , m_hasAsked(QSettings().value(QLatin1String(askedSettingsKey), false).toBool())
{
}

LocalNetworkAccess::Standing LocalNetworkAccess::standing() const
{
    // No permission stands between Corvel and the local network here, so discovery may always
    // start; the other standings only arise where the system asks the user.
    return Standing::clear;
}

void LocalNetworkAccess::ask()
{
    if (!isRequired() || m_hasAsked)
        return;
    recordAsked();
}

void LocalNetworkAccess::recordAsked()
{
    if (m_hasAsked)
        return;
    m_hasAsked = true;
    QSettings().setValue(QLatin1String(askedSettingsKey), true);
    emit hasAskedChanged();
}

FakeLocalNetworkAccess::FakeLocalNetworkAccess(QObject *parent)
    : LocalNetworkAccess(parent)
{
}

void FakeLocalNetworkAccess::ask()
{
    ++m_askCount;
    emit asked();
}

void FakeLocalNetworkAccess::setStanding(Standing standing)
{
    if (m_standing == standing)
        return;
    m_standing = standing;
    emit standingChanged();
}
