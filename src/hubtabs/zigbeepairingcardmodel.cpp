/*
 * Turns the hub page's state into what the pairing card displays and hands the button's click to
 * the page's network switch. setPage wires the page's signals to this object's own, and
 * attachSocket follows the page to the socket of its current session. Join events reach
 * updateRows, which builds the full list from the socket's events and the page's devices and lets
 * the keyed rows model apply it. The text getters compute their answers from the page when called,
 * so a view rereads them only after changed or countdownChanged.
 */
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
    // The address is the key that pairs an old row with its new version, so a device whose fact
    // changed is still recognised as the same row.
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
    // countdownLine calls the clock without testing it, and calling an empty std::function throws,
    // so a default is filled in here. The constructor passes empty options to get the same
    // default.
    if (!options.clock)
        options.clock = [] { return QDateTime::currentDateTimeUtc(); };
    m_options = std::move(options);
}

void ZigbeePairingCardModel::setPage(HubPageModel *page)
{
    if (page == m_page)
        return;
    // The old page has to be let go while m_page still points to it; its switch is a separate
    // sender and needs its own disconnect.
    if (m_page) {
        disconnect(m_page, nullptr, this, nullptr);
        disconnect(HubZigbeeNetworkSwitch::of(m_page), nullptr, this, nullptr);
    }
    m_page = page;
    if (m_page) {
        // A new deadline alters the open state and button text as well as the countdown, so both
        // signals go out.
        const auto update = [this] {
            emit changed();
            emit countdownChanged();
        };
        connect(m_page, &HubPageModel::permitJoinChanged, this, update);
        connect(m_page, &HubPageModel::infoChanged, this, &ZigbeePairingCardModel::changed);
        connect(m_page, &HubPageModel::devicesChanged, this, &ZigbeePairingCardModel::updateRows);
        connect(m_page, &HubPageModel::sessionChanged, this, &ZigbeePairingCardModel::attachSocket);
        connect(HubZigbeeNetworkSwitch::of(m_page), &HubZigbeeNetworkSwitch::failureChanged, this,
                &ZigbeePairingCardModel::changed);
    }
    // Runs for a null page too: it then drops the old socket's connection and empties the rows.
    attachSocket();
    emit pageChanged();
    emit changed();
    emit countdownChanged();
}

void ZigbeePairingCardModel::attachSocket()
{
    // Without this, a session change would leave the previous socket still triggering updates, or
    // connect the same socket twice.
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
            // A joining device the page has not loaded has no status yet, so the row is built with
            // an empty one.
            const QString status = device ? HubDevicesTab::statusLabel(*device) : QString();
            rows.append({event.ieee, zigbeerules::joinEventRow(event, device, status)});
        }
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
    // While open, the text is fixed; while closed, it is worked out from the window length for
    // this hub.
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
