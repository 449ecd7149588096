#pragma once

// The ssh client side of the fake-Pi lab (fakepi.h) for tests that link the install library.

#include "fakepi.h"

#include "install/remoteshell.h"

#include <QString>

// The password helper of this build tree (tests run from their own folders, not beside it).
inline QString builtAskpassHelper()
{
    return QStringLiteral(CORVEL_TEST_ASKPASS_HELPER);
}

// The settings that reach the lab's Pis: its client configuration (ports, host-key aliases),
// its known-hosts file and the built password helper.
inline SSHInstaller::ClientSettings labClientSettings(const FakePiLab &lab)
{
    return {lab.clientConfigPath(), lab.knownHostsPath(), builtAskpassHelper()};
}

// Points the app's session, which the models under test use unless handed another, at the lab.
inline void useLabForAppSession(const FakePiLab &lab)
{
    SSHSession::system().setSettings(labClientSettings(lab));
}
