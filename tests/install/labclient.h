#pragma once

// This computer's side of a fake-Pi lab test: private data and runtime folders in
// `dir` (XDG_DATA_HOME, XDG_RUNTIME_DIR), the app's SSH key made there and
// authorised for `users`. Call after FakePiLab::setUp().
#include "coroutines.h"
#include "fakepi.h"

#include "install/corvelkey.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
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

// Writes the hub simulator's fixture `defaults` with its hub not yet claimed (and `pairingCode`
// as its code, when given) to `path`, readable by the Pis' root (a stand-in installer starts the
// simulator with it); the hub's id, or empty when the fixture could not be read or written.
inline QString writeUnclaimedHubFixture(const QString &defaults, const QString &path,
                                        const QString &pairingCode = QString())
{
    QFile in(defaults);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    QJsonObject fixture = QJsonDocument::fromJson(in.readAll()).object();
    QJsonObject hub = fixture.value(QStringLiteral("hub")).toObject();
    hub.insert(QStringLiteral("claimed"), false);
    fixture.insert(QStringLiteral("hub"), hub);
    if (!pairingCode.isEmpty())
        fixture.insert(QStringLiteral("pairingCode"), pairingCode);
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(QJsonDocument(fixture).toJson()) < 0)
        return {};
    out.close();
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    return hub.value(QStringLiteral("hubId")).toString();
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

// The stand-in hub installer a lab test serves to `pi`: the install's steps with short pauses,
// the `board` marker, then the hub simulator `hubsim` with `fixture` on the Pi's own port 8420 and
// at its address (their pids listed for stopLabHubSimulators), then the capabilities and done once
// both answer. Files in the Pi's control folder steer one run: "installer-fails-once" makes the run
// fail after its first step (and is removed, so the next run goes through); while
// "installer-holds" exists the run waits before the hub starts. A slow Pi: with "installer-slow",
// the hub starts as the power-up step begins, and that step waits while the file exists; with
// "installer-fails-late" that step then fails, the hub running (the file is removed).
inline QByteArray labInstallerScript(const FakePi *pi, const QString &hubsim, const QString &fixture,
                                     const QString &board)
{
    return QStringLiteral(
               "#!/bin/bash\n"
               "FAILS_ONCE=%5\n"
               "HOLDS=%6\n"
               "SLOW=%8\n"
               "FAILS_LATE=%9\n"
               "start_hub() {\n"
               "  [ -n \"$HUB_STARTED\" ] && return\n"
               "  HUB_STARTED=1\n"
               "  %1 --host 127.0.0.1 --port 8420 --fixture %3 >/dev/null 2>&1 &\n"
               "  echo $! >> %4\n"
               "  %1 --host %2 --port 8420 --fixture %3 >/dev/null 2>&1 &\n"
               "  echo $! >> %4\n"
               "  for i in $(seq 100); do\n"
               "    curl -fsS http://127.0.0.1:8420/api/v1/hub >/dev/null 2>&1 && curl -fsS http://%2:8420/api/v1/hub >/dev/null 2>&1 && break\n"
               "    sleep 0.1\n"
               "  done\n"
               "}\n"
               "for step in system runtime download zigbee start autostart health; do\n"
               "  echo \"@@STEP:$step@@\"\n"
               "  echo \"working on $step\"\n"
               "  if [ -e \"$FAILS_ONCE\" ]; then\n"
               "    rm -f \"$FAILS_ONCE\"\n"
               "    echo '@@ERROR:The test installer stopped on purpose.@@'\n"
               "    exit 3\n"
               "  fi\n"
               "  if [ \"$step\" = autostart ] && { [ -e \"$SLOW\" ] || [ -e \"$FAILS_LATE\" ]; }; then\n"
               "    start_hub\n"
               "    while [ -e \"$SLOW\" ]; do sleep 0.1; done\n"
               "    if [ -e \"$FAILS_LATE\" ]; then\n"
               "      rm -f \"$FAILS_LATE\"\n"
               "      echo '@@ERROR:The test installer could not make the hub start on power-up.@@'\n"
               "      exit 4\n"
               "    fi\n"
               "  fi\n"
               "  sleep 0.2\n"
               "done\n"
               "while [ -e \"$HOLDS\" ]; do sleep 0.1; done\n"
               "echo '@@BOARD:%7@@'\n"
               "start_hub\n"
               "echo '@@CAPABILITIES:Zigbee and Matter@@'\n"
               "echo '@@DONE@@'\n")
        .arg(hubsim, pi->address(), fixture, pi->controlPath(QStringLiteral("hubsim.pids")),
             pi->controlPath(QStringLiteral("installer-fails-once")), pi->controlPath(QStringLiteral("installer-holds")),
             board, pi->controlPath(QStringLiteral("installer-slow")),
             pi->controlPath(QStringLiteral("installer-fails-late")))
        .toUtf8();
}
