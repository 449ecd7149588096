#pragma once

#include "install/serialdevice.h"
#include "install/sshinstaller.h"

#include <QList>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace SSHInstaller {

// Why the machine cannot take the hub as it stands.
enum class Refusal {
    SignIn,             // the check did not run to its end: sign-in, ssh or the run failed
    NeedsPassword,      // the account needs a password for sudo and none was given
    NoInternet,         // the machine does not reach the source-hosting service
    UnsupportedMachine, // the processor or the memory cannot run the hub
};

// What the read-only check found on a machine before an install, with at most
// one refusal and the sentence that explains it.
struct Preflight
{
    std::optional<QString> problem; // the sentence to show; none when the machine is fit
    std::optional<Refusal> refusal; // none when fit, and when ssh is missing here
    std::optional<QString> model;
    std::optional<QString> hostName;
    std::optional<QString> operatingSystem;
    std::optional<QString> architecture;
    std::optional<qint64> memoryMB;
    std::optional<QString> defaultTarget;
    bool hasInternet = false;
    bool passwordlessSudo = false;
    bool hostKeyChanged = false;
    // By-id links only when there are any; coordinators first, then by path.
    QList<SerialDevice> serialDevices;

    // The machine fields of the check's key=value report; no problem, no refusal.
    static Preflight fromOutput(const QString &output);
    // Appends the device of one "serial" value, "path|vendor:product" or "path|".
    void addSerialDevice(const QString &value);

    // The sentence that refuses the processor or the memory, or none.
    std::optional<QString> unsupportedReason() const;
    // The first known coordinator.
    std::optional<SerialDevice> coordinator() const;
    // Unidentified devices without a USB id or behind a generic USB-serial bridge.
    QList<SerialDevice> possibleRadios() const;

    friend bool operator==(const Preflight &, const Preflight &) = default;
};

// The fixed read-only check script; its internet test asks `webAddress`
// (the source-hosting service's main web address).
QString preflightScript(const QString &webAddress);

// Signs in once, runs the check and decides the refusal. Never fails.
QCoro::Task<Preflight> preflight(Target target, QPointer<QObject> owner = {});

} // namespace SSHInstaller
