#include "connection/hubstore.h"

#include "connection/mqttjournal.h"
#include "platform/appdata.h"
#include "records/hubinfo.h"

#include <QCborArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

Q_LOGGING_CATEGORY(lcStore, "corvel.store")

// A folder given by a test: made like the data folder, private to the user.
QString madePrivate(const QString &folder)
{
    if (!makePrivateFolder(folder))
        qCWarning(lcStore) << "could not make the folder" << folder;
    return folder;
}

} // namespace

HubStore::HubStore(MqttJournal *journal, QObject *parent) : QObject(parent), m_journal(journal)
{
    // Empty when the data folder cannot be made: nothing is read, and saves fail.
    m_folder = corvelDataDir();
    if (!m_folder.isEmpty())
        m_fileName = m_folder + u"/hubs.json"_s;
    load();
}

HubStore::HubStore(const QString &folder, TokenStore tokens, MqttJournal *journal, QObject *parent)
    : QObject(parent), m_folder(madePrivate(folder)), m_tokens(std::move(tokens)), m_journal(journal)
{
    m_fileName = m_folder + u"/hubs.json"_s;
    load();
}

HubStore::~HubStore() = default;

void HubStore::load()
{
    if (m_fileName.isEmpty())
        return;
    // A save cut short by a kill leaves its temporary file beside the list (up to the list's size
    // each time); one older than a minute belongs to no save still under way.
    if (const int removed = removeAbandonedTemporaries(m_fileName))
        qCInfo(lcStore) << "removed" << removed << "temporary files left by an interrupted save";
    QFile file(m_fileName);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcStore) << "hubs.json cannot be read; it will be kept aside:" << file.errorString();
        m_unreadableOnDisk = true;
        return;
    }
    const QByteArray bytes = file.readAll();
    QCborValue root;
    try {
        root = json::parse(bytes);
    } catch (const json::DecodeError &e) {
        qCWarning(lcStore) << "hubs.json is not JSON; it will be kept aside:" << e.problem();
        m_unreadableOnDisk = true;
        return;
    }
    if (!root.isArray()) {
        qCWarning(lcStore) << "hubs.json does not hold a list; it will be kept aside";
        m_unreadableOnDisk = true;
        return;
    }
    // One bad element must not cost the others: keep what reads, and keep the file aside.
    const QCborArray elements = root.toArray();
    for (qsizetype i = 0; i < elements.size(); ++i) {
        try {
            m_hubs.append(json::fromValue<KnownHub>(elements.at(i), u"hubs.json[%1]"_s.arg(i)));
        } catch (const json::DecodeError &e) {
            qCWarning(lcStore) << "skipped an unreadable hub in hubs.json; the file will be kept aside:" << e.path()
                               << e.problem();
            m_unreadableOnDisk = true;
        }
    }
}

bool HubStore::save()
{
    QByteArray bytes;
    try {
        QCborArray array;
        for (const KnownHub &hub : std::as_const(m_hubs))
            array.append(json::toValue(hub));
        bytes = json::write(QCborValue(array), {.indent = 2, .sortKeys = true});
        bytes.append('\n');
    } catch (const json::EncodeError &e) {
        qCWarning(lcStore) << "could not encode the hub list:" << e.sentence();
        return false;
    }
    if (m_fileName.isEmpty())
        return false;

    if (m_unreadableOnDisk) {
        if (QFile::exists(m_fileName)) {
            const QString stamp = QDateTime::currentDateTimeUtc().toString(u"yyyyMMdd'T'HHmmss'Z'"_s);
            QString aside = m_fileName + u".unreadable-"_s + stamp;
            for (int n = 2; QFileInfo::exists(aside); ++n)
                aside = m_fileName + u".unreadable-"_s + stamp + u"-"_s + QString::number(n);
            if (!QFile::rename(m_fileName, aside)) {
                // Never write over a file that holds hubs we could not read.
                qCWarning(lcStore) << "could not keep the unreadable hubs.json aside; not saving";
                return false;
            }
            qCWarning(lcStore) << "kept the unreadable hubs.json aside as" << QFileInfo(aside).fileName();
            m_keptAside = aside;
        }
        m_unreadableOnDisk = false;
    }

    if (!writeFileAtomically(m_fileName, bytes)) {
        qCWarning(lcStore) << "could not write hubs.json";
        return false;
    }
    return true;
}

bool HubStore::saveOrReport()
{
    if (save())
        return true;
    emit saveFailed(kSaveFailedSentence);
    return false;
}

qsizetype HubStore::indexOf(const QString &hubID) const
{
    for (qsizetype i = 0; i < m_hubs.size(); ++i) {
        if (m_hubs.at(i).hubID == hubID)
            return i;
    }
    return -1;
}

std::optional<KnownHub> HubStore::hub(const QString &hubID) const
{
    const qsizetype i = indexOf(hubID);
    if (i < 0)
        return std::nullopt;
    return m_hubs.at(i);
}

QCoro::Task<HubStore::AddOutcome> HubStore::add(KnownHub hub, QString token)
{
    QPointer<HubStore> self(this);
    // The token first: a hub in the list without its token would only fail every request.
    const TokenStore::Result stored = co_await m_tokens.write(hub.hubID, std::move(token));
    if (!self)
        co_return AddOutcome{false, false, u"Corvel closed before the hub could be saved."_s};
    if (!stored.ok())
        co_return AddOutcome{false, false, stored.saveSentence()};

    m_hubs.removeIf([&](const KnownHub &h) { return h.hubID == hub.hubID; });
    m_hubs.append(hub);
    emit hubsChanged();
    if (!save()) {
        co_return AddOutcome{true, false,
                             u"Corvel saved this hub’s access, but couldn’t write its list of hubs to the data folder, "
                             u"so the hub will be missing after Corvel restarts. Check that the data folder "
                             u"(vantory-corvel in your data folder) can be written, then try again."_s};
    }
    co_return AddOutcome{true, true, {}};
}

void HubStore::rename(const KnownHub &hub, const QString &name)
{
    const qsizetype i = indexOf(hub.hubID);
    if (i < 0 || m_hubs.at(i).name == name)
        return;
    m_hubs[i].name = name;
    emit hubsChanged();
    saveOrReport();
}

void HubStore::setMemberName(const QString &memberName, const KnownHub &hub)
{
    const qsizetype i = indexOf(hub.hubID);
    if (i < 0 || m_hubs.at(i).memberName == memberName)
        return;
    m_hubs[i].memberName = memberName;
    emit hubsChanged();
    saveOrReport();
}

void HubStore::move(int from, int to)
{
    const int n = count();
    if (from < 0 || from >= n || to < 0 || to >= n || to == from)
        return;
    m_hubs.move(from, to);
    emit hubsChanged();
    saveOrReport();
}

QCoro::Task<TokenStore::Result> HubStore::forget(KnownHub hub)
{
    const QString hubID = hub.hubID;
    if (m_hubs.removeIf([&](const KnownHub &h) { return h.hubID == hubID; }) > 0)
        emit hubsChanged();
    saveOrReport();
    // The journal is not the store's (it outlives it): the traffic goes even if the store closed
    // while the keyring answered.
    MqttJournal *journal = m_journal;
    // The token goes even when the hub was not in the list: no orphan item stays behind.
    const TokenStore::Result removed = co_await m_tokens.remove(hubID);
    if (journal)
        journal->forget(hubID);
    co_return removed;
}

QCoro::Task<std::optional<HubAPIClient>> HubStore::client(KnownHub hub) const
{
    QPointer<const HubStore> self(this);
    // By id: a caller holding an old copy of a moved hub still reaches it where it is now, and
    // the token never goes to an address the store no longer has for the hub.
    if (indexOf(hub.hubID) < 0)
        co_return std::nullopt;
    std::optional<QString> token = co_await m_tokens.read(hub.hubID);
    if (!self)
        co_return std::nullopt;
    // The list may have changed while the keyring answered.
    const std::optional<KnownHub> current = this->hub(hub.hubID);
    if (!current)
        co_return std::nullopt;
    const std::optional<QUrl> base = HubAPIClient::makeBaseURL(current->host, current->port);
    if (!base)
        co_return std::nullopt;
    co_return HubAPIClient(*base, std::move(token), kClientTimeout);
}

bool HubStore::isDottedIPv4(const QString &host)
{
    const QStringList octets = host.split(u'.', Qt::KeepEmptyParts);
    if (octets.size() != 4)
        return false;
    for (const QString &octet : octets) {
        if (octet.isEmpty() || octet.size() > 3)
            return false;
        for (const QChar c : octet) {
            if (c < u'0' || c > u'9')
                return false;
        }
        if (octet.size() > 1 && octet.front() == u'0')
            return false;
        if (octet.toInt() > 255)
            return false;
    }
    return true;
}

QCoro::Task<bool> HubStore::answersAsHub(QUrl address, QString hubID) const
{
    if (!address.isValid() || address.host().isEmpty())
        co_return false;
    // Bound to the store: a store that goes away takes its probes with it.
    const HubAPIClient probe = HubAPIClient(address, std::nullopt, m_probeTimeout).boundTo(const_cast<HubStore *>(this));
    try {
        const HubInfo info = co_await probe.get<HubInfo>(u"api/v1/hub"_s);
        co_return info.hubId == hubID;
    } catch (...) {
        rethrowIfCancelled(std::current_exception());
        co_return false;
    }
}

void HubStore::follow(const QList<DiscoveredHub> &announced)
{
    for (const DiscoveredHub &seen : announced) {
        if (!seen.hubID || !seen.host)
            continue;
        if (!isDottedIPv4(*seen.host))
            continue;
        const qsizetype i = indexOf(*seen.hubID);
        if (i < 0)
            continue;
        const KnownHub saved = m_hubs.at(i); // a copy: the verification outlives this list
        if (!isDottedIPv4(saved.host))
            continue; // a hub saved under a host name is never moved
        const int port = seen.port.value_or(saved.port);
        if (*seen.host == saved.host && port == saved.port)
            continue;
        if (m_following.contains(saved.hubID))
            continue;
        m_following.insert(saved.hubID);
        verifyMove(saved.hubID, saved, *seen.host, port);
    }
}

QCoro::Task<> HubStore::verifyMove(QString hubID, KnownHub saved, QString host, int port)
{
    QPointer<HubStore> self(this);
    bool moved = false;
    try {
        moved = co_await verifyMoveSteps(hubID, std::move(saved), std::move(host), port);
    } catch (...) {
        rethrowIfCancelled(std::current_exception());
        moved = false;
    }
    if (!self)
        co_return;
    m_following.remove(hubID);
    emit followEnded(hubID, moved);
}

QCoro::Task<bool> HubStore::verifyMoveSteps(QString hubID, KnownHub saved, QString host, int port)
{
    QPointer<HubStore> self(this);

    // Still answering as itself where it was saved: the announcement elsewhere is not a move.
    if (const auto oldBase = HubAPIClient::makeBaseURL(saved.host, saved.port)) {
        const bool stillThere = co_await answersAsHub(*oldBase, hubID);
        if (!self || stillThere)
            co_return false;
    }

    const std::optional<QString> token = co_await m_tokens.read(hubID);
    if (!self || !token)
        co_return false;

    const auto newBase = HubAPIClient::makeBaseURL(host, port);
    if (!newBase)
        co_return false;
    // The proof is asked without the token; only a proof of it lets the token go there later.
    const HubAPIClient candidate = HubAPIClient(*newBase, std::nullopt, m_probeTimeout).boundTo(this);
    const bool proved = co_await candidate.verifyHubProof(hubID, *token);
    if (!self || !proved)
        co_return false;

    qsizetype i = indexOf(hubID);
    if (i < 0)
        co_return false; // forgotten meanwhile: nothing is re-added
    // Host and port change together: a listener never sees a half-moved address.
    if (m_hubs.at(i).host != host || m_hubs.at(i).port != port) {
        m_hubs[i].host = host;
        m_hubs[i].port = port;
        emit hubsChanged();
        if (!self)
            co_return true;
    }
    qCInfo(lcStore) << "hub" << hubID << "moved to" << host << port;
    saveOrReport();
    co_return true;
}
