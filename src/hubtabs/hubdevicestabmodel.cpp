/*
 * Keeps the devices tab's lists and carries out its edits and schema actions against the hub. The
 * first appear() and a change of session start load(), which fills the lists in stages and
 * rebuilds both row models through refreshRows(). Renames and moves share one busy flag and error,
 * while schema actions report through a busy mark and a note or problem. Work waits in coroutines,
 * so code that resumes checks its ticket or a QPointer to the model before it touches members.
 */
#include "hubtabs/hubdevicestabmodel.h"

#include "hubtabs/devicewording.h"

#include "connection/hubapi.h"
#include "records/text.h"

#include <QFile>
#include <QFileInfo>
#include <QQmlEngine>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace {

// A file error of Qt's as a sentence of its own.
QString fileSentence(const QString &error)
{
    const QString text = error.trimmed();
    // Callers put this text after a lead-in, so an empty error still has to yield a sentence.
    if (text.isEmpty())
        return u"The file could not be used."_s;
    return text.endsWith(u'.') ? text : text + u'.';
}

// The requests behind the schema buttons, each giving the note of its success.
QCoro::Task<QString> remapGivingNote(HubAPIClient client, QString id, QString note)
{
    // If the request throws, the note is never returned, so it can only accompany a success. The
    // arguments are taken by value because the coroutine keeps using them after its caller has
    // moved on.
    co_await client.remapDevice(id);
    co_return note;
}

QCoro::Task<QString> repairGivingNote(HubAPIClient client, QString hash)
{
    const HubMappingRepair repaired = co_await client.repairDeviceMapping(hash);
    co_return HubDevicesTab::repairNote(repaired.appliedTo.size());
}

QCoro::Task<QString> forgetGivingNote(HubAPIClient client, QString hash)
{
    co_await client.deleteDeviceMapping(hash);
    co_return u"Forgotten. Devices of that model fall back to what the hub can work out on its own."_s;
}

} // namespace

HubDevicesTabTexts HubDevicesTabTexts::make()
{
    HubDevicesTabTexts t;
    t.devices = u"Devices"_s;
    t.schemas = u"Device schemas"_s;
    t.noDevices = u"No devices yet. Pair one from the Zigbee & MQTT tab."_s;
    t.rename = u"Rename"_s;
    t.namePrompt = u"Device name"_s;
    t.save = u"Save"_s;
    t.cancel = u"Cancel"_s;
    t.roomHelp = u"The room this device is in. Everyone in the home sees it."_s;
    t.noRoom = u"No room"_s;
    t.howRecognised = u"How this device was recognised"_s;
    t.everythingCovered = u"Every parameter has a place."_s;
    t.downloadSchema = u"Download schema"_s;
    t.uploadSchema = u"Upload schema…"_s;
    t.workItOut = u"Work it out again"_s;
    t.libraryIntro =
        u"One entry per device model. The hub reuses these, so a second device of a model it already knows is understood immediately and costs nothing."_s;
    t.libraryUnavailable = u"This hub is older than the schema library, or this computer isn’t its owner."_s;
    t.libraryEmpty = u"Nothing learned yet."_s;
    t.cannotUse = u"The hub can’t use this schema:"_s;
    t.download = u"Download"_s;
    t.replace = u"Replace…"_s;
    t.askAgent = u"Ask the agent to fix it"_s;
    t.forget = u"Forget"_s;
    return t;
}

HubDevicesTabModel::HubDevicesTabModel(QObject *parent) : QObject(parent) { }

HubDevicesTabModel::~HubDevicesTabModel() = default;

void HubDevicesTabModel::setPage(HubPageModel *page)
{
    if (m_page == page)
        return;
    // Without this, the former page's sessionChanged would still call setSession() here.
    if (m_page)
        disconnect(m_page, nullptr, this, nullptr);
    m_page = page;
    if (page) {
        connect(page, &HubPageModel::sessionChanged, this,
                [this] { setSession(m_page ? m_page->session() : nullptr); });
        // The signal reports later changes only, so the session the page already has is taken at
        // once.
        setSession(page->session());
    }
    emit inputsChanged();
}

// Drops the reads begun for the former session, so their answers cannot land in the lists. Before
// appear() the session is only remembered; whichever of the two comes last starts the first load.
void HubDevicesTabModel::setSession(HubSession *session)
{
    if (m_session == session)
        return;
    m_session = session;
    m_loads.dropAll();
    if (m_appeared && session)
        load();
}

void HubDevicesTabModel::appear()
{
    if (m_appeared)
        return;
    m_appeared = true;
    if (m_session)
        load();
}

// Gives the client of the session held at the time of the call, or nullopt without a session.
// Callers have to test the result after waiting.
QCoro::Task<std::optional<HubAPIClient>> HubDevicesTabModel::client()
{
    QPointer<HubSession> session = m_session;
    if (!session)
        co_return std::nullopt;
    co_return co_await session->awaitClient(this);
}

// A picker that was set wins; otherwise a dialog picker is made on first use, owned by this model
// and reused. Without a QML engine there is none, and callers must handle null.
FilePicker *HubDevicesTabModel::picker()
{
    if (m_picker)
        return m_picker;
    if (!m_dialogs) {
        QQmlEngine *engine = qmlEngine(this);
        if (!engine)
            return nullptr;
        m_dialogs = new DialogFilePicker(engine, this);
    }
    return m_dialogs;
}

QCoro::Task<> HubDevicesTabModel::load()
{
    // Taken before the first wait, so this load can tell after each one whether it is still the
    // current one and stop if not.
    const HubRequestTicket read = m_loads.next();
    const std::optional<HubAPIClient> c = co_await client();
    if (!read.isCurrent() || !c)
        co_return;

    const auto devices = co_await read.run(*c, &HubAPIClient::devices);
    if (devices.dropped())
        co_return;
    // A failed read leaves the earlier devices in place, and the load still goes on. On success
    // the rows are shown right away, with the room names known so far.
    if (devices.value) {
        m_lists.devices = *devices.value;
        refreshRows();
    }
    // The result is doubly optional: the outer level says the read succeeded, the inner one
    // whether the hub has such a list. Zones are read before either list is stored, so the rows
    // are rebuilt once for both.
    const auto rooms = co_await read.run(*c, &HubAPIClient::rooms);
    if (rooms.dropped())
        co_return;
    const auto zones = co_await read.run(*c, &HubAPIClient::zones);
    if (zones.dropped())
        co_return;
    // Absent (404) means a hub without rooms or zones; a failure keeps what was shown.
    if (rooms.value)
        m_lists.rooms = rooms.value->value_or(QList<HubRoom>());
    if (zones.value)
        m_lists.zones = zones.value->value_or(QList<HubZone>());
    refreshRows();
    // The library: an older hub, or a member who may not read it, has none to show.
    const auto mappings = co_await read.run(*c, &HubAPIClient::deviceMappings);
    if (mappings.dropped())
        co_return;
    // Unlike rooms, a library that could not be read is emptied rather than kept, and the flag
    // then turns off library use in the device rows. A later successful read turns it back on.
    m_lists.mappings = mappings.value.value_or(QList<HubMappingEntry>());
    m_libraryUnavailable = !mappings.value.has_value();
    refreshRows();
}

// Rebuilds both row models from m_lists and m_libraryUnavailable. It has to run after any change
// to either, since the rows hold values worked out here.
void HubDevicesTabModel::refreshRows()
{
    QList<HubDeviceRowsModel::Row> rows;
    rows.reserve(m_lists.devices.size());
    for (const HubDeviceSummary &d : std::as_const(m_lists.devices)) {
        HubDeviceRowsModel::Row row;
        row.device = d;
        row.roomName = HubDevicesTab::roomName(d, m_lists.rooms);
        const bool hashed = d.recognition && d.recognition->exposesHash;
        row.canUseLibrary = hashed && !m_libraryUnavailable;
        // canUseLibrary is true only when there is a hash, so the && keeps the dereference from
        // running on an empty recognition.
        row.canDownload = row.canUseLibrary && mapping(*d.recognition->exposesHash).has_value();
        rows.append(row);
    }
    if (!rows.isEmpty())
        rows.last().isLast = true;
    m_deviceRows.setRows(rows);
    m_schemaRows.setEntries(m_lists.mappings);
    emit changed();
}

// Returns a copy, which stays usable across a wait even if a load replaces the list meanwhile.
std::optional<HubDeviceSummary> HubDevicesTabModel::device(const QString &id) const
{
    for (const HubDeviceSummary &d : m_lists.devices) {
        if (d.id == id)
            return d;
    }
    return std::nullopt;
}

// Puts the hub's answer in the device's existing place, so the order holds. If a load has since
// removed the id, nothing happens.
void HubDevicesTabModel::replaceDevice(const HubDeviceSummary &device)
{
    for (HubDeviceSummary &d : m_lists.devices) {
        if (d.id == device.id) {
            d = device;
            refreshRows();
            return;
        }
    }
}

// Sets both texts together, so a new note clears the last problem and a new problem clears the
// last note.
void HubDevicesTabModel::show(const QString &note, const QString &problem)
{
    m_note = note;
    m_problem = problem;
    emit changed();
}

// The busy flag covers renames and moves alike, which allows one device edit at a time.
void HubDevicesTabModel::setEdit(bool busy, const QString &error)
{
    m_deviceEditBusy = busy;
    m_deviceEditError = error;
    emit changed();
}

void HubDevicesTabModel::setBusy(const QString &busy)
{
    m_busy = busy;
    emit changed();
}

// ---- names and rooms

void HubDevicesTabModel::setDeviceNameDraft(const QString &text)
{
    const QString clamped = clampName(text);
    // Both tests are needed. If the draft is "ABCD" and "ABCDE" is cut to "ABCD", the draft is
    // unchanged but the field still shows the longer text, so the signal must go out.
    if (clamped == m_deviceNameDraft && clamped == text)
        return;
    m_deviceNameDraft = clamped;
    emit changed(); // also when the text was cut, so the field shows the cut text
}

bool HubDevicesTabModel::canSaveRename() const
{
    return !collapseWhitespace(m_deviceNameDraft).isEmpty();
}

void HubDevicesTabModel::startRename(const QString &deviceId)
{
    const std::optional<HubDeviceSummary> d = device(deviceId);
    if (!d)
        return;
    // Set directly rather than through the setter, so draft, error and the device being renamed
    // change under one signal.
    m_deviceNameDraft = d->name;
    m_deviceEditError.clear();
    m_renamingDeviceId = d->id;
    emit changed();
}

void HubDevicesTabModel::cancelRename()
{
    m_renamingDeviceId.clear();
    m_deviceEditError.clear();
    emit changed();
}

void HubDevicesTabModel::saveRename()
{
    if (m_deviceEditBusy || !m_session)
        return;
    const std::optional<HubDeviceSummary> d = device(m_renamingDeviceId);
    if (!d)
        return;
    const QString name = collapseWhitespace(m_deviceNameDraft);
    if (name.isEmpty())
        return;
    // The collapsed name is compared, so adding only stray spaces closes the field without a
    // request.
    if (name == d->name) {
        m_renamingDeviceId.clear();
        m_deviceEditError.clear();
        emit changed();
        return;
    }
    // Set before the coroutine starts, so a second save or move is turned away while this one
    // waits. commitRename() clears it.
    setEdit(true, {});
    commitRename(*d, name);
}

void HubDevicesTabModel::move(const QString &deviceId, const QVariant &roomId)
{
    if (m_deviceEditBusy)
        return;
    const std::optional<HubDeviceSummary> d = device(deviceId);
    if (!d)
        return;
    // A null or invalid variant means no room. Comparing optionals then also covers a device that
    // has no room and is moved to none: both are empty, and nothing is sent.
    const std::optional<QString> room =
        roomId.isNull() || !roomId.isValid() ? std::nullopt : std::optional(roomId.toString());
    if (room == d->roomId || !m_session)
        return;
    setEdit(true, {});
    moveDevice(*d, room);
}

QCoro::Task<> HubDevicesTabModel::commitRename(HubDeviceSummary device, QString name)
{
    const std::optional<QString> newName = name;
    // The empty outer optional means the room is not part of this edit, as opposed to a request
    // for no room.
    const std::optional<std::optional<QString>> sameRoom;
    const QString id = device.id;
    const DeviceEdit send = [id, newName, sameRoom](const HubAPIClient &c) { return c.updateDevice(id, newName, sameRoom); };
    const HubFailureWording wording{u"Corvel couldn’t rename that device. "_s, {}};
    QPointer<HubDevicesTabModel> self(this);
    const auto answer = co_await sendEdit(send, wording);
    if (!self)
        co_return;
    if (answer.answered()) {
        // The list takes the new name before the rename ends, so the field closes onto the name
        // the hub returned. On failure the rename stays open with its draft.
        replaceDevice(*answer.value);
        m_renamingDeviceId.clear();
        setEdit(false, {});
    } else {
        setEdit(false, answer.failed() ? answer.sentence : m_deviceEditError);
    }
}

QCoro::Task<> HubDevicesTabModel::moveDevice(HubDeviceSummary device, std::optional<QString> roomId)
{
    const std::optional<QString> noName;
    // The outer optional is always filled here, even when roomId is empty: that inner emptiness is
    // what asks for the device to be taken out of its room.
    const std::optional<std::optional<QString>> room = roomId;
    const QString id = device.id;
    const DeviceEdit send = [id, noName, room](const HubAPIClient &c) { return c.updateDevice(id, noName, room); };
    const HubFailureWording wording{u"Corvel couldn’t move that device. "_s, {}};
    QPointer<HubDevicesTabModel> self(this);
    const auto answer = co_await sendEdit(send, wording);
    if (!self)
        co_return;
    if (answer.answered())
        replaceDevice(*answer.value);
    setEdit(false, answer.failed() ? answer.sentence : m_deviceEditError);
}

QCoro::Task<HubRequestResult<HubDeviceSummary>> HubDevicesTabModel::sendEdit(DeviceEdit send, HubFailureWording wording)
{
    // Held from before the wait, so the edit stays with the session it began in even if m_session
    // changes. Without a client the result is empty, and the callers then only end the busy state.
    QPointer<HubSession> session = m_session;
    const std::optional<HubAPIClient> c = co_await client();
    if (!c)
        co_return HubRequestResult<HubDeviceSummary>();
    // Bound to the session: the edit reaches the hub when the tab goes meanwhile.
    co_return co_await sendHubChange(session.data(), *c, send, wording);
}

// ---- schemas

QCoro::Task<> HubDevicesTabModel::runDownload(QString hash)
{
    QPointer<HubDevicesTabModel> self(this);
    // Drawn from m_downloads, not m_loads, so refreshing the lists does not outdate a download.
    const HubRequestTicket read = m_downloads.next();
    const std::optional<HubAPIClient> c = co_await client();
    if (!self || !c)
        co_return;
    const QString leadIn = u"Corvel couldn’t download that schema. "_s;
    const auto request = [hash](const HubAPIClient &api) { return api.deviceMapping(hash); };
    const HubFailureWording wording{leadIn, {}};
    const auto answer = co_await read.run(*c, request, wording);
    if (answer.dropped())
        co_return;
    if (answer.failed()) {
        show({}, answer.sentence);
        co_return;
    }
    const QByteArray body = *answer.value;
    FilePicker *files = picker();
    if (!files)
        co_return;
    const QString proposed = HubDevicesTab::proposedFileName(mapping(hash));
    // No path means no file was chosen, and the download ends without a message. The model is
    // checked again because the dialog can stay open for long.
    const std::optional<QString> path = co_await files->chooseSaveFile(proposed);
    if (!self || !path)
        co_return;
    // Written whole: the file appears only once every byte is on disk.
    QSaveFile file(*path);
    // The tests run in order, so commit() is reached only after a full write. A short write counts
    // as a failure, and the uncommitted data is discarded with the QSaveFile.
    if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size() || !file.commit()) {
        show({}, leadIn + fileSentence(file.errorString()));
        co_return;
    }
    show(u"Saved to "_s + QFileInfo(*path).fileName() + u"."_s, {});
}

QCoro::Task<> HubDevicesTabModel::runUpload(QString hash)
{
    QPointer<HubDevicesTabModel> self(this);
    QPointer<HubSession> session = m_session;
    const std::optional<HubAPIClient> c = co_await client();
    if (!self || !c)
        co_return;
    FilePicker *files = picker();
    if (!files)
        co_return;
    const std::optional<QString> path =
        co_await files->chooseOpenFile(u"Choose a device schema to send to this hub."_s);
    if (!self || !path)
        co_return;
    // Marked only once a file is chosen, so the returns above have nothing to undo. From here on,
    // every exit with the model still alive must clear the mark.
    setBusy(hash);
    const QString name = QFileInfo(*path).fileName();
    const QString leadIn = u"Corvel couldn’t send "_s + name + u". "_s;

    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly)) {
        show({}, leadIn + fileSentence(file.errorString()));
        setBusy({});
        co_return;
    }
    if (file.size() > kMaxSchemaFileBytes) {
        show({}, leadIn + u"It is larger than 16 MB, far more than a device schema takes."_s);
        setBusy({});
        co_return;
    }
    // Asks for one byte more than the limit, so a file that grew after the size check shows up as
    // too large instead of being cut to fit.
    const QByteArray data = file.read(kMaxSchemaFileBytes + 1);
    if (file.error() != QFileDevice::NoError || data.size() > kMaxSchemaFileBytes) {
        show({}, leadIn + fileSentence(file.errorString()));
        setBusy({});
        co_return;
    }
    file.close();

    const auto send = [hash, data](const HubAPIClient &api) { return api.uploadDeviceMapping(hash, data); };
    const HubFailureWording wording{leadIn, {}};
    const auto answer = co_await sendHubChange(session.data(), *c, send, wording);
    if (!self)
        co_return;
    // A request that was neither answered nor failed ends quietly, but still clears the busy mark.
    if (!answer.answered()) {
        if (answer.failed())
            show({}, answer.sentence);
        setBusy({});
        co_return;
    }
    const HubAPIClient::MappingUploadResult *result = &*answer.value;
    // A refused schema also arrives as an answer, not as a failed request. Success needs both the
    // acceptance and the imported entry; anything else lists the problems.
    if (result->isAccepted() && result->imported)
        show(HubDevicesTab::uploadAcceptedNote(name, *result->imported), {});
    else
        show({}, HubDevicesTab::uploadRejectedProblem(name, result->problems));
    // Reloaded after a refusal too, and the mark stays until the load ends, so the buttons remain
    // busy while the lists catch up.
    co_await load();
    if (!self)
        co_return;
    setBusy({});
}

QCoro::Task<> HubDevicesTabModel::runRerun(QString deviceId)
{
    const std::optional<HubDeviceSummary> d = device(deviceId);
    if (!d)
        co_return;
    const bool hashed = d->recognition && d->recognition->exposesHash;
    // The hash is preferred because devices of one model share it; a device without one is marked
    // by its own id.
    const QString mark = hashed ? *d->recognition->exposesHash : d->id;
    const QString id = d->id;
    const QString note = u"Asked the hub to work "_s + d->name + u" out again. Watch it happen on the AI tab."_s;
    // The id and note are passed on by value, so the request's coroutine owns its copies and does
    // not depend on this lambda living on.
    const SchemaRequest send = [id, note](HubAPIClient c) { return remapGivingNote(std::move(c), id, note); };
    const ProblemWording problem = &HubDevicesTab::agentProblemMessage;
    // No reload follows, since the hub has only been asked to start and its note sends the user to
    // the AI tab.
    co_await runSchemaRequest(mark, send, problem, false);
}

QCoro::Task<> HubDevicesTabModel::runRepair(QString hash)
{
    return runSchemaRequest(
        hash, [hash](HubAPIClient c) { return repairGivingNote(std::move(c), hash); },
        &HubDevicesTab::agentProblemMessage, true);
}

// Differs from a repair in its wording: a failure gets its own lead-in and the plain error
// sentence instead of the agent's message.
QCoro::Task<> HubDevicesTabModel::runForget(QString hash)
{
    const auto problem = [](const std::exception_ptr &error) {
        return u"Corvel couldn’t remove that schema. "_s + hubErrorSentence(error);
    };
    return runSchemaRequest(
        hash, [hash](HubAPIClient c) { return forgetGivingNote(std::move(c), hash); }, problem, true);
}

// Shared path of rerun, repair and forget: marks the action busy, sends it, shows the note or the
// problem, and reloads the lists if asked. The mark is the hash or device id whose buttons are
// busy.
QCoro::Task<> HubDevicesTabModel::runSchemaRequest(QString mark, SchemaRequest send, ProblemWording problem,
                                                   bool reloads)
{
    QPointer<HubDevicesTabModel> self(this);
    // Taken before the wait for the client, so the change is bound to the session the action began
    // in.
    QPointer<HubSession> session = m_session;
    setBusy(mark);
    const std::optional<HubAPIClient> c = co_await client();
    if (!self)
        co_return;
    if (c) {
        const auto request = [send](const HubAPIClient &api) { return send(api); };
        const HubFailureWording wording{{}, problem};
        const auto answer = co_await sendHubChange(session.data(), *c, request, wording);
        if (!self)
            co_return;
        if (answer.answered()) {
            // Shown before the reload, so the user sees the outcome without waiting for the lists.
            show(*answer.value, {});
            if (reloads) {
                co_await load();
                if (!self)
                    co_return;
            }
        } else if (answer.failed()) {
            show({}, answer.sentence);
        }
    }
    // Also reached without a client or an answer, so the mark does not outlast the request.
    setBusy({});
}
