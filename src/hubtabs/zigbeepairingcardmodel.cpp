#include "hubtabs/zigbeepairingcardmodel.h"

#include "hubpage/hubpagemodel.h"
#include "hubpage/hubzigbeenetworkswitch.h"
#include "hubtabs/devicewording.h"

using namespace Qt::StringLiterals;

// ---- ZigbeeJoinRowsModel ----------------------------------------------------------------------

QVariant ZigbeeJoinRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case IconRole:
        return row.fact.icon;
    case Qt::DisplayRole:
    case TextRole:
        return row.fact.text;
    case ToneRole:
        return row.fact.tone;
    case AddressRole:
        return row.address;
    default:
        return {};
    }
}

QHash<int, QByteArray> ZigbeeJoinRowsModel::roleNames() const
{
    return {{IconRole, "glyph"}, {TextRole, "sentence"}, {ToneRole, "factTone"}, {AddressRole, "address"}};
}

void ZigbeeJoinRowsModel::setRows(const QList<Row> &rows)
{
    applyRows(m_rows, rows, [](const Row &row) { return row.address; });
}

// ---- ZigbeePairingCardModel -------------------------------------------------------------------

ZigbeePairingCardModel::ZigbeePairingCardModel(QObject *parent)
    : QObject(parent), m_joinRows(new ZigbeeJoinRowsModel(this))
{
    setOptions({});
}

void ZigbeePairingCardModel::setOptions(Options options)
{
    if (!options.clock)
        options.clock = [] { return QDateTime::currentDateTimeUtc(); };
    m_options = std::move(options);
}

void ZigbeePairingCardModel::setPage(HubPageModel *page)
{
    if (page == m_page)
        return;
    if (m_page) {
        disconnect(m_page, nullptr, this, nullptr);
        disconnect(HubZigbeeNetworkSwitch::of(m_page), nullptr, this, nullptr);
    }
    m_page = page;
    m_wasOpen = isOpen();
    m_lookedAtEvents = false;
    m_seenEvents.clear();
    if (m_page) {
        connect(m_page, &HubPageModel::permitJoinChanged, this, &ZigbeePairingCardModel::permitJoinChanged);
        connect(m_page, &HubPageModel::infoChanged, this, &ZigbeePairingCardModel::changed);
        connect(m_page, &HubPageModel::devicesChanged, this, &ZigbeePairingCardModel::updateRows);
        connect(m_page, &HubPageModel::sessionChanged, this, &ZigbeePairingCardModel::attachSocket);
        connect(HubZigbeeNetworkSwitch::of(m_page), &HubZigbeeNetworkSwitch::failureChanged, this,
                &ZigbeePairingCardModel::changed);
    }
    attachSocket();
    m_spokenSeconds.reset();
    updateSpokenCountdown();
    emit pageChanged();
    emit changed();
    emit countdownChanged();
}

void ZigbeePairingCardModel::permitJoinChanged()
{
    const bool open = isOpen();
    if (m_wasOpen && !open)
        emit announced(zigbeerules::networkClosedAnnouncement());
    if (open && !m_wasOpen)
        m_spokenSeconds.reset();
    m_wasOpen = open;
    updateSpokenCountdown();
    emit changed();
    emit countdownChanged();
}

void ZigbeePairingCardModel::tick()
{
    updateSpokenCountdown();
    emit countdownChanged();
}

void ZigbeePairingCardModel::updateSpokenCountdown()
{
    std::optional<qint64> spoken;
    if (isOpen())
        spoken = zigbeerules::spokenSecondsLeft(
            m_spokenSeconds, zigbeerules::secondsLeft(*m_page->permitJoinDeadline(), m_options.clock()));
    if (spoken == m_spokenSeconds)
        return;
    m_spokenSeconds = spoken;
    emit spokenCountdownChanged();
}

QString ZigbeePairingCardModel::spokenCountdown() const
{
    return m_spokenSeconds ? zigbeerules::countdownLine(*m_spokenSeconds) : QString();
}

void ZigbeePairingCardModel::attachSocket()
{
    disconnect(m_socketEvents);
    HubSocket *socket = m_page && m_page->session() ? m_page->session()->socket() : nullptr;
    if (socket)
        m_socketEvents = connect(socket, &HubSocket::zigbeeEventsChanged, this, &ZigbeePairingCardModel::updateRows);
    updateRows();
}

void ZigbeePairingCardModel::updateRows()
{
    HubSocket *socket = m_page && m_page->session() ? m_page->session()->socket() : nullptr;
    QList<ZigbeeJoinRowsModel::Row> rows;
    if (socket) {
        for (const HubZigbeeEvent &event : zigbeerules::zigbeeJoinEvents(socket->zigbeeEvents())) {
            const std::optional<HubDeviceSummary> device = zigbeerules::joinedDevice(event, m_page->devices());
            const QString status = device ? HubDevicesTab::statusLabel(*device) : QString();
            rows.append({event.ieee, zigbeerules::joinEventRow(event, device, status)});
        }
        // Every event not seen before, also one a later event of its device hides at once.
        for (const HubZigbeeEvent &event : socket->zigbeeEvents()) {
            if (m_seenEvents.contains(event.id()))
                continue;
            m_seenEvents.insert(event.id());
            if (!m_lookedAtEvents)
                continue;
            const std::optional<HubDeviceSummary> device = zigbeerules::joinedDevice(event, m_page->devices());
            const QString status = device ? HubDevicesTab::statusLabel(*device) : QString();
            if (const auto sentence = zigbeerules::joinAnnouncement(event, zigbeerules::joinEventRow(event, device, status)))
                emit announced(*sentence);
        }
        m_lookedAtEvents = true;
    }
    m_joinRows->setRows(rows);
}

bool ZigbeePairingCardModel::isOpen() const
{
    return m_page && m_page->permitJoinDeadline().has_value();
}

QString ZigbeePairingCardModel::countdownLine() const
{
    if (!isOpen())
        return QString();
    return zigbeerules::countdownLine(*m_page->permitJoinDeadline(), m_options.clock());
}

qint64 ZigbeePairingCardModel::windowSeconds() const
{
    return zigbeerules::permitJoinWindowSeconds(m_page ? m_page->info() : std::nullopt);
}

QString ZigbeePairingCardModel::explanation() const
{
    return isOpen() ? texts().pairingNow : zigbeerules::windowExplanation(windowSeconds());
}

QString ZigbeePairingCardModel::buttonText() const
{
    return isOpen() ? texts().closeNetwork : texts().openNetwork;
}

QCoro::Task<> ZigbeePairingCardModel::setPermitJoin()
{
    // The page's switch: the tab may be rebuilt while the hub answers, and the answer still
    // belongs on the page.
    if (QPointer<HubZigbeeNetworkSwitch> network = HubZigbeeNetworkSwitch::of(m_page))
        co_await network->setPermitJoin();
}

QString ZigbeePairingCardModel::failure() const
{
    const HubZigbeeNetworkSwitch *network = HubZigbeeNetworkSwitch::of(m_page);
    return network ? network->failure() : QString();
}
