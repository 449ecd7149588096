/*
 * Reads a hub's logs through the injected services and holds the last outcome for the section to
 * draw. load, loadIfNeeded and forgetAndRead all end in read, which takes the inputs at its start
 * and stores its answer only if its generation is still the current one. m_loading keeps these
 * paths from overlapping, while m_openingRead marks a read begun by opening, so that contentHidden
 * can tell it from the others.
 */
#include "hubpage/hublogsdisclosuremodel.h"

#include "install/sshinstaller.h"

using namespace Qt::StringLiterals;

HubLogsDisclosureModel::HubLogsDisclosureModel(QObject *parent) : HubLogsDisclosureModel(Services{}, parent) {}

HubLogsDisclosureModel::HubLogsDisclosureModel(Services services, QObject *parent)
    : QObject(parent), m_services(std::move(services))
{
    // forgetAndRead calls this function without testing it, so it must not be empty from here on.
    if (!m_services.forgetHostKeys)
        m_services.forgetHostKeys = [](QStringList hosts) { return SSHInstaller::forgetHostKeys(std::move(hosts)); };
}

HubLogsDisclosureModel::~HubLogsDisclosureModel() = default;

void HubLogsDisclosureModel::setServices(Services services)
{
    if (!services.forgetHostKeys)
        services.forgetHostKeys = m_services.forgetHostKeys;
    m_services = std::move(services);
}

void HubLogsDisclosureModel::setHost(const QString &host)
{
    if (host == m_host)
        return;
    m_host = host;
    emit inputsChanged();
}

void HubLogsDisclosureModel::setPreferredUser(const QString &user)
{
    if (user == m_preferredUser)
        return;
    m_preferredUser = user;
    emit inputsChanged();
}

void HubLogsDisclosureModel::setExpectedHubID(const QString &hubID)
{
    if (hubID == m_expectedHubID)
        return;
    m_expectedHubID = hubID;
    emit inputsChanged();
}

QString HubLogsDisclosureModel::loadingText() const
{
    return u"Reading the logs from "_s + m_host + u"…"_s;
}

QString HubLogsDisclosureModel::problemText() const
{
    if (!m_outcome)
        return {};
    return m_outcome->problem.value_or(u"Corvel couldn't read the logs."_s);
}

void HubLogsDisclosureModel::loadIfNeeded()
{
    if (m_outcome)
        return;
    read(true);
}

void HubLogsDisclosureModel::contentHidden()
{
    if (!m_openingRead)
        return;
    // The opening read ends with its answer dropped; the next opening reads again.
    ++m_generation;
    // The generation has moved on before this, so should the deletion resume the read at once, its
    // check already fails.
    delete m_openingRead;
    setLoading(false);
}

QCoro::Task<> HubLogsDisclosureModel::read(bool opening)
{
    if (m_loading)
        co_return;
    setLoading(true);
    const quint64 generation = ++m_generation;
    QPointer<QObject> owner = this;
    if (opening) {
        m_openingRead = new QObject(this);
        owner = m_openingRead;
    }
    const QPointer<HubLogsDisclosureModel> self(this);
    const std::optional<QString> user =
        m_preferredUser.trimmed().isEmpty() ? std::nullopt : std::optional(m_preferredUser.trimmed());
    const std::optional<QString> expected = m_expectedHubID.isEmpty() ? std::nullopt : std::optional(m_expectedHubID);
    // A copy in the coroutine's frame keeps the callable alive should setServices replace
    // m_services during the wait.
    const auto reader = m_services.read;
    const HubLogReader::Outcome outcome = co_await reader(m_host, user, expected, owner);
    if (!self || generation != m_generation)
        co_return; // the model went, or closing the section stopped this read
    // With the owner gone, a later contentHidden finds nothing to cancel and leaves a read started
    // by a button alone.
    if (opening)
        delete m_openingRead;
    m_outcome = outcome;
    setLoading(false);
}

QCoro::Task<> HubLogsDisclosureModel::forgetAndRead()
{
    if (m_loading || !m_outcome || m_outcome->changedHostKeys.hosts.isEmpty())
        co_return;
    const QStringList hosts = m_outcome->changedHostKeys.hosts;
    const QPointer<HubLogsDisclosureModel> self(this);
    const auto forget = m_services.forgetHostKeys;
    // Busy from the press on, so a second press forgets nothing more.
    setLoading(true);
    co_await forget(hosts);
    if (!self)
        co_return;
    // read returns at once while m_loading is set, so the flag has to drop before the call.
    setLoading(false);
    co_await read(false);
}

void HubLogsDisclosureModel::setLoading(bool loading)
{
    m_loading = loading;
    emit stateChanged();
}
