#pragma once

// A stand-in for one batch-mode ssh attempt of the SSH jobs (pairing code, claim,
// logs, update checks): answers from a table keyed by "user@host", refuses the
// connection for any other, and records every attempt and script.
#include "install/pairingcodereader.h"

#include <QHash>
#include <QStringList>

struct ScriptedSsh
{
    QHash<QString, PairingCodeReader::AttemptResult> answers;
    QStringList tried;
    QStringList scripts;

    PairingCodeReader::Attempt attempt()
    {
        return [this](QString host, QString user, QString script) -> QCoro::Task<PairingCodeReader::AttemptResult> {
            const QString key = user + "@" + host;
            tried << key;
            scripts << script;
            co_return answers.value(key, PairingCodeReader::AttemptResult{
                                             false, "ssh: connect to host " + host + " port 22: Connection refused\n"});
        };
    }
};

// What a run refused for a changed host key prints.
inline const PairingCodeReader::AttemptResult kChangedKey{
    false, "@@@@@@@@@@@@@@@@@\n@    WARNING: REMOTE HOST IDENTIFICATION HAS CHANGED!     @\n"
           "Host key verification failed.\n"};
