/*
 * Computes each text and switch value for the settings window on demand from the updater and a
 * clock, so nothing shown is cached here. Signals tell the bindings to read again: the updater's
 * own signals are passed on, and a timer repeats the last-checked one because that text ages with
 * no event behind it. Writes go straight to the updater, and this model emits nothing for them
 * itself.
 */
#include "shell/settingsmodel.h"

#include "shell/corvelupdater.h"
#include "shell/legalpage.h"
#include "wizard/relativetime.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

SettingsModel::SettingsModel(QObject *parent)
    : QObject(parent), m_now([] { return QDateTime::currentDateTimeUtc(); })
{
    m_refresh.setInterval(60s);
    connect(&m_refresh, &QTimer::timeout, this, &SettingsModel::lastCheckedTextChanged);
    m_refresh.start();
}

void SettingsModel::setUpdater(CorvelUpdater *updater)
{
    if (m_updater == updater)
        return;
    // Without this a replaced updater would go on triggering this model's signals; the wildcard
    // call drops every connection between the two objects.
    if (m_updater)
        disconnect(m_updater, nullptr, this, nullptr);
    m_updater = updater;
    if (m_updater) {
        connect(m_updater, &CorvelUpdater::lastCheckedChanged, this, &SettingsModel::lastCheckedTextChanged);
        connect(m_updater, &CorvelUpdater::valuesChanged, this, &SettingsModel::valuesChanged);
    }
    // All three go out because each property read from the updater is notified by one of them, and
    // a new updater may differ in every value.
    emit updaterChanged();
    emit lastCheckedTextChanged();
    emit valuesChanged();
}

// The function must be callable: lastCheckedText() calls it on every read, and an empty
// std::function throws std::bad_function_call there.
void SettingsModel::setClock(std::function<QDateTime()> now)
{
    m_now = std::move(now);
    emit lastCheckedTextChanged();
}

QString SettingsModel::lastCheckedText(const std::optional<QDateTime> &lastChecked, const QDateTime &now)
{
    // A missing time and an invalid one read the same, so relativeTimeText is only given a valid
    // lastChecked.
    if (!lastChecked || !lastChecked->isValid())
        return u"Not checked yet"_s;
    return u"Last checked "_s + relativeTimeText(*lastChecked, now);
}

QString SettingsModel::lastCheckedText() const
{
    return lastCheckedText(m_updater ? m_updater->lastChecked() : std::nullopt, m_now());
}

QString SettingsModel::versionLine() const
{
    return u"vantory corvel "_s + (m_updater ? m_updater->versionText() : u"? (?)"_s);
}

bool SettingsModel::isAvailable() const
{
    return m_updater && m_updater->isAvailable();
}

bool SettingsModel::checksAutomatically() const
{
    return m_updater && m_updater->checksAutomatically();
}

bool SettingsModel::canCheckForUpdates() const
{
    return m_updater && m_updater->canCheckForUpdates();
}

// With checks off and installs on this gives false; it only masks the updater's install value and
// doesn't change it.
bool SettingsModel::installSwitchOn() const
{
    return m_updater && m_updater->checksAutomatically() && m_updater->installsAutomatically();
}

QString SettingsModel::heading() const
{
    return u"Updates"_s;
}

QString SettingsModel::checkTitle() const
{
    return u"Check for updates automatically"_s;
}

QString SettingsModel::checkDetail() const
{
    return u"Once a day, Corvel asks "_s + LegalPage::siteDomain()
        + u" whether a newer version is out. Nothing about your hubs or your home goes with it."_s;
}

QString SettingsModel::installTitle() const
{
    return u"Download and install updates automatically"_s;
}

QString SettingsModel::installDetail() const
{
    return u"A new version installs the next time you quit Corvel. Off, Corvel shows you what’s new and waits for you."_s;
}

QString SettingsModel::checkNowTitle() const
{
    return u"Check Now"_s;
}

QString SettingsModel::unavailableText() const
{
    // Linux copies come from the system's packages, which bring the updates too.
    return u"This build doesn’t update itself: it was made without the key Corvel’s updates are signed with. "
           "Your system’s package manager keeps this copy up to date."_s;
}

void SettingsModel::setChecksAutomatically(bool on)
{
    if (m_updater)
        m_updater->setChecksAutomatically(on);
}

void SettingsModel::setInstallsAutomatically(bool on)
{
    if (m_updater)
        m_updater->setInstallsAutomatically(on);
}

void SettingsModel::checkNow()
{
    if (m_updater)
        m_updater->checkForUpdates();
}
