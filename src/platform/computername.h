#pragma once

#include <QString>

#include <QCoroTask>

#include <chrono>

// The name under which this computer joins a hub's home (see thisMacName(pretty, host) in
// records/text.h for the rule): the pretty host name from systemd-hostnamed, else
// PRETTY_HOSTNAME from /etc/machine-info, else the host name. Asks hostnamed over the system
// bus without blocking, for at most `timeout`; a bus that is missing or slow falls through to
// the file. Never empty.
QCoro::Task<QString> thisMacName(std::chrono::milliseconds timeout = std::chrono::milliseconds(1500));

// PRETTY_HOSTNAME of a machine-info file's text (quotes removed), or empty.
QString prettyNameFromMachineInfo(const QByteArray &text);
