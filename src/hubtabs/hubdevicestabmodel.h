#pragma once

// The devices tab of a hub's page: the hub's devices with how each was recognised and where an
// offline one is, renaming them, moving them between rooms (grouped by zone), and the hub's schema
// library (download to a file, upload from one, ask the hub's agent to work a device out again or
// to fix a refused schema, forget a schema).
//
// Life. The view makes a fresh model each time the tab is shown and calls appear(), which loads
// the four lists (devices, rooms, zones, library); the load is bound to the model and ends with
// it. The tab reads its own lists and changes them only through its load and the answers to its
// own edits. Renames, room moves and schema operations are sent with the session's client, so
// they reach the hub even when the tab goes meanwhile; what they write afterwards goes through a
// guarded pointer and is dropped with the tab.
//
// Busy flags. `deviceEditBusy` covers renames and moves together (one at a time, on any device);
// `busy` holds the schema hash (or device id) of the schema operation that runs and disables every
// schema button; a download sets neither. Both are set before the first wait.

#include "hubtabs/devicestabrules.h"
#include "hubtabs/filepicker.h"
#include "hubtabs/hubdevicesrows.h"

#include "hubpage/hubpagemodel.h"
#include "hubpage/hubread.h"
#include "hubpage/hubsession.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqml.h>

#include <QCoroTask>

#include <functional>

struct HubDevicesTabTexts
{
    Q_GADGET
    QML_VALUE_TYPE(hubDevicesTabTexts)
    Q_PROPERTY(QString devices MEMBER devices CONSTANT)
    Q_PROPERTY(QString schemas MEMBER schemas CONSTANT)
    Q_PROPERTY(QString noDevices MEMBER noDevices CONSTANT)
    Q_PROPERTY(QString rename MEMBER rename CONSTANT)
    Q_PROPERTY(QString namePrompt MEMBER namePrompt CONSTANT)
    Q_PROPERTY(QString save MEMBER save CONSTANT)
    Q_PROPERTY(QString cancel MEMBER cancel CONSTANT)
    Q_PROPERTY(QString roomHelp MEMBER roomHelp CONSTANT)
    Q_PROPERTY(QString noRoom MEMBER noRoom CONSTANT)
    Q_PROPERTY(QString howRecognised MEMBER howRecognised CONSTANT)
    Q_PROPERTY(QString everythingCovered MEMBER everythingCovered CONSTANT)
    Q_PROPERTY(QString downloadSchema MEMBER downloadSchema CONSTANT)
    Q_PROPERTY(QString uploadSchema MEMBER uploadSchema CONSTANT)
    Q_PROPERTY(QString workItOut MEMBER workItOut CONSTANT)
    Q_PROPERTY(QString libraryIntro MEMBER libraryIntro CONSTANT)
    Q_PROPERTY(QString libraryUnavailable MEMBER libraryUnavailable CONSTANT)
    Q_PROPERTY(QString libraryEmpty MEMBER libraryEmpty CONSTANT)
    Q_PROPERTY(QString cannotUse MEMBER cannotUse CONSTANT)
    Q_PROPERTY(QString download MEMBER download CONSTANT)
    Q_PROPERTY(QString replace MEMBER replace CONSTANT)
    Q_PROPERTY(QString askAgent MEMBER askAgent CONSTANT)
    Q_PROPERTY(QString forget MEMBER forget CONSTANT)
public:
    QString devices, schemas, noDevices, rename, namePrompt, save, cancel, roomHelp, noRoom, howRecognised,
        everythingCovered, downloadSchema, uploadSchema, workItOut, libraryIntro, libraryUnavailable, libraryEmpty,
        cannotUse, download, replace, askAgent, forget;
    static HubDevicesTabTexts make();
};

class HubDevicesTabModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(HubPageModel *page READ page WRITE setPage NOTIFY inputsChanged)
    Q_PROPERTY(HubDevicesTabTexts texts READ texts CONSTANT)
    Q_PROPERTY(HubDeviceRowsModel *devices READ deviceRows CONSTANT)
    Q_PROPERTY(HubSchemaRowsModel *schemas READ schemaRows CONSTANT)
    Q_PROPERTY(QList<HubRoomMenuItem> roomMenu READ roomMenu NOTIFY changed)
    Q_PROPERTY(bool hasRooms READ hasRooms NOTIFY changed)
    Q_PROPERTY(QString renamingDeviceId READ renamingDeviceId NOTIFY changed)
    Q_PROPERTY(QString deviceNameDraft READ deviceNameDraft WRITE setDeviceNameDraft NOTIFY changed)
    Q_PROPERTY(bool canSaveRename READ canSaveRename NOTIFY changed)
    Q_PROPERTY(bool deviceEditBusy READ deviceEditBusy NOTIFY changed)
    Q_PROPERTY(QString deviceEditError READ deviceEditError NOTIFY changed)
    Q_PROPERTY(QString busy READ busy NOTIFY changed)
    Q_PROPERTY(bool schemaBusy READ schemaBusy NOTIFY changed)
    Q_PROPERTY(QString note READ note NOTIFY changed)
    Q_PROPERTY(QString problem READ problem NOTIFY changed)
    Q_PROPERTY(bool libraryUnavailable READ libraryUnavailable NOTIFY changed)

public:
    // What the tab holds from its last load.
    struct Lists
    {
        QList<HubDeviceSummary> devices;
        QList<HubRoom> rooms;
        QList<HubZone> zones;
        QList<HubMappingEntry> mappings;
    };

    // Files at most this large are sent as schemas; a bigger one is refused before it is read.
    static constexpr qint64 kMaxSchemaFileBytes = 16 * 1024 * 1024;

    explicit HubDevicesTabModel(QObject *parent = nullptr);
    ~HubDevicesTabModel() override;

    HubPageModel *page() const { return m_page; }
    void setPage(HubPageModel *page);
    // The hub's session (the page's, or a standalone one in tests).
    void setSession(HubSession *session);
    // The save and open panels; none: the desktop's file dialog in this model's QML engine.
    void setFilePicker(FilePicker *picker) { m_picker = picker; }

    HubDevicesTabTexts texts() const { return m_texts; }
    HubDeviceRowsModel *deviceRows() { return &m_deviceRows; }
    HubSchemaRowsModel *schemaRows() { return &m_schemaRows; }
    const Lists &lists() const { return m_lists; }
    QList<HubRoomGroup> roomGroups() const { return HubDevicesTab::roomGroups(m_lists.rooms, m_lists.zones); }
    QList<HubRoomMenuItem> roomMenu() const { return HubDevicesTab::roomMenu(roomGroups()); }
    bool hasRooms() const { return !m_lists.rooms.isEmpty(); }
    std::optional<HubMappingEntry> mapping(const QString &hash) const
    {
        return HubDevicesTab::mappingFor(m_lists.mappings, hash);
    }

    QString renamingDeviceId() const { return m_renamingDeviceId; }
    QString deviceNameDraft() const { return m_deviceNameDraft; }
    void setDeviceNameDraft(const QString &text);
    bool canSaveRename() const;
    bool deviceEditBusy() const { return m_deviceEditBusy; }
    QString deviceEditError() const { return m_deviceEditError; }
    QString busy() const { return m_busy; }
    bool schemaBusy() const { return !m_busy.isEmpty(); }
    QString note() const { return m_note; }
    QString problem() const { return m_problem; }
    bool libraryUnavailable() const { return m_libraryUnavailable; }

    // The view is shown: loads the lists.
    Q_INVOKABLE void appear();
    // Reads the four lists; never fails (what cannot be read keeps what it held, the library
    // becomes unavailable).
    QCoro::Task<> load();

    Q_INVOKABLE void startRename(const QString &deviceId);
    Q_INVOKABLE void saveRename();
    Q_INVOKABLE void cancelRename();
    // `roomId`: a room's id, or null/undefined for no room.
    Q_INVOKABLE void move(const QString &deviceId, const QVariant &roomId);

    Q_INVOKABLE void downloadSchema(const QString &hash) { runDownload(hash); }
    Q_INVOKABLE void uploadSchema(const QString &hash) { runUpload(hash); }
    Q_INVOKABLE void rerunRecognition(const QString &deviceId) { runRerun(deviceId); }
    Q_INVOKABLE void repairSchema(const QString &hash) { runRepair(hash); }
    Q_INVOKABLE void forgetSchema(const QString &hash) { runForget(hash); }

    // The tasks behind the buttons, for tests that wait for their end. The edit tasks expect
    // `deviceEditBusy` set by saveRename() or move().
    QCoro::Task<> commitRename(HubDeviceSummary device, QString name);
    QCoro::Task<> moveDevice(HubDeviceSummary device, std::optional<QString> roomId);
    QCoro::Task<> runDownload(QString hash);
    QCoro::Task<> runUpload(QString hash);
    QCoro::Task<> runRerun(QString deviceId);
    QCoro::Task<> runRepair(QString hash);
    QCoro::Task<> runForget(QString hash);

    // Puts a device the hub answered in place of the listed one with its id; nothing when none has it.
    void replaceDevice(const HubDeviceSummary &device);
    // Sets the success and failure sentences of the schema operations together.
    void show(const QString &note, const QString &problem);

signals:
    void inputsChanged();
    void changed();

private:
    // Sends one schema request with the session's client; the request gives its success note.
    using SchemaRequest = std::function<QCoro::Task<QString>(HubAPIClient)>;
    using ProblemWording = std::function<QString(const std::exception_ptr &)>;
    // Marks `busy` with `mark` for the request, shows its note or `problem`'s sentence (nothing
    // when cancelled), and with `reloads` reads the lists again after a success.
    QCoro::Task<> runSchemaRequest(QString mark, SchemaRequest send, ProblemWording problem, bool reloads);

    // A rename or a move, sent over the session (see the opening comment).
    using DeviceEdit = std::function<QCoro::Task<HubDeviceSummary>(const HubAPIClient &)>;
    QCoro::Task<HubRequestResult<HubDeviceSummary>> sendEdit(DeviceEdit send, HubFailureWording wording);
    QCoro::Task<std::optional<HubAPIClient>> client();
    FilePicker *picker();
    void refreshRows();
    void setEdit(bool busy, const QString &error);
    void setBusy(const QString &busy);
    std::optional<HubDeviceSummary> device(const QString &id) const;

    HubDevicesTabTexts m_texts = HubDevicesTabTexts::make();
    QPointer<HubPageModel> m_page;
    QPointer<HubSession> m_session;
    FilePicker *m_picker = nullptr;
    DialogFilePicker *m_dialogs = nullptr;
    HubRequestSeries m_loads{this};
    HubRequestSeries m_downloads{this};
    bool m_appeared = false;

    Lists m_lists;
    HubDeviceRowsModel m_deviceRows;
    HubSchemaRowsModel m_schemaRows;
    QString m_renamingDeviceId;
    QString m_deviceNameDraft;
    bool m_deviceEditBusy = false;
    QString m_deviceEditError;
    QString m_busy;
    QString m_note;
    QString m_problem;
    bool m_libraryUnavailable = false;
};
