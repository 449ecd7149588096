#pragma once

#include "install/sourcehosting.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <optional>

// The value a Pi checks the hub installer against before it runs it.
//
// At launch this computer downloads the installer itself from the raw-file host
// (HTTPS, certificate checked, no redirects followed, at most 4 MiB) and takes its
// SHA-256. The Pi downloads the same file over its own network and runs it only
// when the digests match, so a file swapped or cut on the way to the Pi never runs.
struct InstallerDigest
{
    std::optional<QString> sha256; // 64 lower-case hex digits
    QString problem;               // the sentence when there is no digest

    static constexpr qint64 kMaxInstallerBytes = 4 * 1024 * 1024;

    static QString digestOf(const QByteArray &bytes);
    static bool isDigest(const QString &text);

    static QCoro::Task<InstallerDigest> fetch(SourceHosting hosting,
                                              std::chrono::milliseconds timeout = std::chrono::seconds(30),
                                              QPointer<QObject> owner = {});
};
