#pragma once

#include <QString>

#include <QCoroTask>

#include <optional>

// The app's own SSH key pair, "id_ed25519_vantory" and its ".pub" in the data
// folder. After one password sign-in puts the public half on a Pi, every later
// job signs in with it. Nothing is kept in memory: every call looks at the files.
namespace CorvelKey {

// The data folder; empty when there is none.
QString directory();
// The key files' paths; empty when there is no data folder.
QString privateKeyPath();
QString publicKeyPath();
// The private key's path when the app can read it; what ssh gets after "-i".
std::optional<QString> existingPath();

// Makes sure a usable pair exists and returns the public key line (trimmed), or
// nothing when it cannot. A pair is usable only when both files exist and belong
// together (ssh-keygen -y derives the public half from the private one). A
// private key whose public file is missing or does not match keeps its key (it
// may be authorised on Pis already) and gets its public file written anew; a
// missing or unreadable private key is replaced by a fresh ed25519 pair without
// passphrase. The private key file has mode 0600.
QCoro::Task<std::optional<QString>> ensure();

} // namespace CorvelKey
