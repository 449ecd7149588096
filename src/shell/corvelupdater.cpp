/*
 * Stands between the update backend and the screens: it caches the backend's values, forwards the
 * user's requests and turns update events into one notice. Requests go out through backend(),
 * which is null when updating is unavailable; results return through valuesChanged and the
 * delegate methods. The setters for the cached state signal only on a real change.
 */
#include "shell/corvelupdater.h"

#include "shell/shelllog.h"

#include <QQmlEngine>

using namespace Qt::StringLiterals;

#ifndef CORVEL_VERSION_TEXT
#define CORVEL_VERSION_TEXT ""
#endif
#ifndef CORVEL_BUILD_TEXT
#define CORVEL_BUILD_TEXT ""
#endif
#ifndef CORVEL_UPDATE_PUBLIC_KEY
#define CORVEL_UPDATE_PUBLIC_KEY ""
#endif

namespace {
QPointer<CorvelUpdater> sharedUpdater;
}

CorvelUpdater::BuildInfo CorvelUpdater::buildInfo()
{
    // The order must follow BuildInfo's members: all three are QStrings, so a swap would still
    // compile. QStringLiteral also requires each macro to expand to a string literal.
    return {QStringLiteral(CORVEL_UPDATE_PUBLIC_KEY), QStringLiteral(CORVEL_VERSION_TEXT),
            QStringLiteral(CORVEL_BUILD_TEXT)};
}

CorvelUpdater::CorvelUpdater(const BuildInfo &info, std::unique_ptr<UpdateBackend> backend, QObject *parent)
    : QObject(parent), m_info(info), m_backend(std::move(backend))
{
    // Tests the member, since the `backend` parameter is already empty after the move.
    m_available = hasPublicKey(info.updatePublicKey) && m_backend;
    if (!m_available) {
        qCInfo(lcShell) << "this build does not update itself";
        return;
    }
    // Connected before start(), so a change signalled while the backend starts is not missed.
    connect(m_backend.get(), &UpdateBackend::valuesChanged, this, &CorvelUpdater::readValues);
    readValues();
    m_backend->start();
    refreshLastChecked();
}

CorvelUpdater::~CorvelUpdater() = default;

bool CorvelUpdater::hasPublicKey(const QString &key)
{
    return !key.trimmed().isEmpty();
}

QString CorvelUpdater::versionText() const
{
    const auto part = [](const QString &text) { return text.isEmpty() ? u"?"_s : text; };
    // A short version "1.4" with an empty build gives "1.4 (?)".
    return part(m_info.shortVersion) + u" ("_s + part(m_info.build) + u")"_s;
}

void CorvelUpdater::readValues()
{
    const bool canCheck = m_backend->canCheckForUpdates();
    const bool checks = m_backend->checksAutomatically();
    const bool installs = m_backend->downloadsAutomatically();
    if (canCheck == m_canCheck && checks == m_checksAutomatically && installs == m_installsAutomatically)
        return;
    // All three members are stored before the shared signal, so a listener never sees a mix of old
    // and new values.
    m_canCheck = canCheck;
    m_checksAutomatically = checks;
    m_installsAutomatically = installs;
    emit valuesChanged();
}

void CorvelUpdater::refreshLastChecked()
{
    const auto date = m_available ? m_backend->lastUpdateCheckDate() : std::nullopt;
    if (date == m_lastChecked)
        return;
    m_lastChecked = date;
    emit lastCheckedChanged();
}

void CorvelUpdater::setNotice(Notice notice)
{
    if (notice == m_notice)
        return;
    m_notice = std::move(notice);
    emit noticeChanged();
}

void CorvelUpdater::checkForUpdates()
{
    if (auto *b = backend())
        b->checkForUpdates();
}

void CorvelUpdater::setChecksAutomatically(bool on)
{
    // The cached value is left alone here; it changes when the backend signals and readValues()
    // reads it back, so the screens show the backend's own setting.
    if (auto *b = backend())
        b->setChecksAutomatically(on);
}

void CorvelUpdater::setInstallsAutomatically(bool on)
{
    if (auto *b = backend())
        b->setDownloadsAutomatically(on);
}

void CorvelUpdater::installNow()
{
    // Calling an empty std::function throws, so it is tested first.
    if (m_installNow)
        m_installNow();
}

void CorvelUpdater::updateFound(const QString &displayVersion, bool interfaceWillShowIt)
{
    if (!interfaceWillShowIt)
        setNotice({UpdateNoticeKind::Available, displayVersion});
}

void CorvelUpdater::willInstallOnQuit(const QString &displayVersion, std::function<void()> installImmediately)
{
    // Stored apart from the notice, because a later updateFound() may replace the notice while
    // this update still waits.
    m_installNow = std::move(installImmediately);
    m_readyVersion = displayVersion;
    setNotice({UpdateNoticeKind::Ready, displayVersion});
}

void CorvelUpdater::updateCycleFinished()
{
    refreshLastChecked();
}

void CorvelUpdater::interfaceEnded()
{
    // With 2.0 waiting and 2.1 found later, the notice goes from Ready 2.0 to Available 2.1, and
    // back to Ready 2.0 here.
    if (m_notice.kind != UpdateNoticeKind::Available)
        return;
    // An update that installs on quit is still waiting: keep saying so.
    if (m_installNow)
        setNotice({UpdateNoticeKind::Ready, m_readyVersion});
    else
        setNotice({});
}

void CorvelUpdater::setShared(CorvelUpdater *updater)
{
    sharedUpdater = updater;
}

CorvelUpdater *CorvelUpdater::create(QQmlEngine *engine, QJSEngine *)
{
    // With no backend, this engine-owned updater is unavailable whatever the build info holds.
    if (!sharedUpdater)
        return new CorvelUpdater(buildInfo(), {}, engine);
    QQmlEngine::setObjectOwnership(sharedUpdater, QQmlEngine::CppOwnership);
    return sharedUpdater;
}
