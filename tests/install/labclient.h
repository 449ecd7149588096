#pragma once

// This computer's side of a fake-Pi lab test: private data and runtime folders in
// `dir` (XDG_DATA_HOME, XDG_RUNTIME_DIR), the app's SSH key made there and
// authorised for `users`. Call after FakePiLab::setUp().
#include "coroutines.h"
#include "fakepi.h"

#include "install/corvelkey.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <initializer_list>

inline bool prepareLabClient(FakePiLab &lab, const QTemporaryDir &dir,
                             std::initializer_list<std::reference_wrapper<const FakePiUser>> users, QString *error)
{
    if (!dir.isValid()) {
        *error = QStringLiteral("no temporary folder");
        return false;
    }
    qputenv("XDG_DATA_HOME", dir.filePath("data").toUtf8());
    qputenv("XDG_RUNTIME_DIR", dir.filePath("run").toUtf8());
    QDir().mkpath(dir.filePath("run"));
    QFile::setPermissions(dir.filePath("run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const std::optional<QString> key = awaitTask(CorvelKey::ensure());
    if (!key) {
        *error = QStringLiteral("the app's key could not be made");
        return false;
    }
    for (const FakePiUser &user : users) {
        if (!lab.authorizeKey(user, *key, error))
            return false;
    }
    return true;
}

// Stops the hub simulators a stand-in installer started on `pi` (their pids are listed in the
// Pi's "hubsim.pids"), and forgets the list.
inline void stopLabHubSimulators(const FakePi *pi)
{
    if (!pi)
        return;
    QFile pids(pi->controlPath(QStringLiteral("hubsim.pids")));
    if (!pids.open(QIODevice::ReadOnly))
        return;
    for (const QByteArray &line : pids.readAll().split('\n')) {
        bool ok = false;
        const int pid = line.trimmed().toInt(&ok);
        if (ok && pid > 1)
            ::kill(pid, SIGTERM);
    }
    pids.close();
    pids.remove();
}
