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

// A stand-in for the hub's installer on a lab Pi, run as root there: the install's STEP markers,
// each with a plain line and a pause of `pause` seconds, the board "… Rev 1.4", then the hub
// simulator `hubsim` with `fixture` on port 8420 at 127.0.0.1 (the Pi's own) and at the Pi's
// address, listed in the Pi's "hubsim.pids" for stopLabHubSimulators(), and "@@DONE@@" once
// both answer. With `failAt` (a step's name) it stops at that step with an ERROR marker and
// exit status 1 instead.
inline QByteArray labHubInstaller(const FakePi *pi, const QString &hubsim, const QString &fixture,
                                  const QString &pause = QStringLiteral("0.2"), const QString &failAt = QString())
{
    const QString pids = pi->controlPath(QStringLiteral("hubsim.pids"));
    QString failure;
    if (!failAt.isEmpty())
        failure = QStringLiteral("  if [ \"$step\" = %1 ]; then echo '@@ERROR:The %1 step failed (test installer)@@'; exit 1; fi\n")
                      .arg(failAt);
    return QStringLiteral(
               "#!/bin/bash\n"
               "for step in system runtime download zigbee start autostart health; do\n"
               "  echo \"@@STEP:$step@@\"\n"
               "  echo \"working on $step\"\n"
               "%5"
               "  sleep %6\n"
               "done\n"
               "echo '@@BOARD:Raspberry Pi 4 Model B Rev 1.4@@'\n"
               "%1 --host 127.0.0.1 --port 8420 --fixture %3 >/dev/null 2>&1 &\n"
               "echo $! >> %4\n"
               "%1 --host %2 --port 8420 --fixture %3 >/dev/null 2>&1 &\n"
               "echo $! >> %4\n"
               "for i in $(seq 100); do\n"
               "  curl -fsS http://127.0.0.1:8420/api/v1/hub >/dev/null 2>&1 && curl -fsS http://%2:8420/api/v1/hub >/dev/null 2>&1 && break\n"
               "  sleep 0.1\n"
               "done\n"
               "echo '@@DONE@@'\n")
        .arg(hubsim, pi->address(), fixture, pids, failure, pause)
        .toUtf8();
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
