#pragma once

// HubNameEditor: the hub page's in-place editor of the hub's name (the page's `nameEditor`).
//
// Closed, editing or saving. Opening it takes the name shown now as the draft. The draft keeps
// at most 80 characters (as typed, spaces included). Saving trims it; a blank draft saves
// nothing, and the name already shown closes the editor without a request. Otherwise the name,
// made one line (runs of blanks, line breaks and control characters become one space), goes to
// the hub with PATCH "api/v1/home" over the page's session; the name the hub answers with goes
// to the page (HubPageModel::applyHubName) and the editor closes. A failure keeps the editor
// open with the typed text and one sentence. Cancelling closes it and clears the sentence; the
// draft stays until the editor is opened again. One save runs at a time.
//
// The request (one change, sendHubChange) belongs to nobody: once sent it runs to its end when the
// page goes, and its answer still renames the saved hub (the editor and the page have nothing left
// to show it on).

#include "hubpage/hubread.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

class HubPageModel;

class HubNameEditor : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The hub-name editor belongs to its HubPageModel.")
    Q_PROPERTY(bool isRenaming READ isRenaming NOTIFY changed)
    Q_PROPERTY(QString draftName READ draftName WRITE setDraftName NOTIFY changed)
    Q_PROPERTY(bool inFlight READ inFlight NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool canSave READ canSave NOTIFY changed)

public:
    explicit HubNameEditor(HubPageModel *page);

    bool isRenaming() const { return m_isRenaming; }
    QString draftName() const { return m_draftName; }
    // Keeps the draft at 80 characters; a longer text is cut.
    void setDraftName(const QString &text);
    bool inFlight() const { return m_inFlight; }
    QString error() const { return m_error; }
    bool canSave() const;

    Q_INVOKABLE void begin();
    Q_INVOKABLE void cancel();
    QCoro::Task<> save();
    Q_INVOKABLE void submit() { save(); }

signals:
    void changed();
    // The editor opened (the page tells the cards: a member-name editor that is open closes).
    void began();

private:
    void setState(bool renaming, bool inFlight, const QString &error);

    HubPageModel *m_page;
    bool m_isRenaming = false;
    QString m_draftName;
    bool m_inFlight = false;
    QString m_error;
};
