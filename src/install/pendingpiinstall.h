#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHashFunctions>
#include <QMetaType>
#include <QString>

#include <optional>

// The SSH install this computer launched and has not yet handed over, kept in
// "pending-pi-install.json" in the data folder so that the app can take the user
// back to the install screen after a restart and the monitor can pick the watch up.
//
// The file is one compact JSON object with the keys "host", "user", "installID",
// "startedAt" (seconds, with fraction, since 2001-01-01 00:00:00 UTC) and the
// optional "hostName" and "board" (left out when absent, may be null on reading;
// other keys are ignored). A record is offered for seven days after its start; an
// older or unreadable file reads as no record and is left on disk.
struct PendingPiInstall
{
    Q_GADGET
    Q_PROPERTY(QString host MEMBER host CONSTANT)
    Q_PROPERTY(QString user MEMBER user CONSTANT)
    Q_PROPERTY(QString hostName READ hostNameText CONSTANT)
    Q_PROPERTY(QString board READ boardText CONSTANT)
    Q_PROPERTY(QString installID MEMBER installID CONSTANT)
    Q_PROPERTY(QDateTime startedAt MEMBER startedAt CONSTANT)

public:
    QString host;                    // the address or name the install was launched on
    QString user;                    // the account of the launch and of every later poll
    std::optional<QString> hostName; // the machine's own name, as the preflight check reported it
    std::optional<QString> board;    // the board model, as the preflight check reported it
    QString installID;               // the id the launch wrote on the Pi
    QDateTime startedAt;             // when the launch started

    // How long a record is offered after its start.
    static constexpr qint64 kFreshSeconds = 7 * 24 * 60 * 60;

    // `hostName` + ".local" when the host name is a single non-empty label; the
    // monitor tries it as one more address of the Pi.
    std::optional<QString> localHostName() const;

    QString hostNameText() const { return hostName.value_or(QString()); }
    QString boardText() const { return board.value_or(QString()); }

    // Empty when there is no data folder.
    static QString filePath();

    static std::optional<PendingPiInstall> decode(const QByteArray &json);
    QByteArray encode() const;

    // Writes the record whole; errors are ignored (the previous file stays).
    void save() const;
    // The stored record while it is fresh at `now`; a start in the future counts as fresh.
    static std::optional<PendingPiInstall> load(const QDateTime &now);
    static std::optional<PendingPiInstall> load();
    // Deletes the file; no file is no error.
    static void clear();

    friend bool operator==(const PendingPiInstall &, const PendingPiInstall &) = default;
};

size_t qHash(const PendingPiInstall &record, size_t seed = 0);

Q_DECLARE_METATYPE(PendingPiInstall)
