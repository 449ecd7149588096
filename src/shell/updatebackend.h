#pragma once

// UpdateBackend: the software-update engine that CorvelUpdater wraps.
//
// Linux builds of Corvel have none (updates come from the system's package manager), so the app
// makes no backend and CorvelUpdater reports that this copy does not update itself. The
// interface states what CorvelUpdater relies on, so a build that carries an update engine, and
// the tests, plug one in.
//
// The backend reports back by calling CorvelUpdater's delegate methods on the main thread.

#include <QDateTime>
#include <QObject>

#include <optional>

class UpdateBackend : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Starts scheduling checks on the backend's own settings; called once.
    virtual void start() = 0;
    // A check the user asked for; the backend shows its own dialogs.
    virtual void checkForUpdates() = 0;

    virtual bool canCheckForUpdates() const = 0;
    virtual bool checksAutomatically() const = 0;
    virtual void setChecksAutomatically(bool on) = 0;
    virtual bool downloadsAutomatically() const = 0;
    virtual void setDownloadsAutomatically(bool on) = 0;
    // When the backend last finished a check; none before the first.
    virtual std::optional<QDateTime> lastUpdateCheckDate() const = 0;

signals:
    // Any of the three observed values changed.
    void valuesChanged();
};
