#pragma once

#include <QString>

// Handing a password to ssh without writing it anywhere.
//
// During a password sign-in ssh runs SSH_ASKPASS, Corvel's own small helper
// (corvel-askpass). The helper connects to a socket that the running app opened
// in a private folder of the user's runtime directory, proves itself with a
// one-time token from its environment, receives the password once and prints it
// for ssh. The password never touches a file, a command line or an environment.
// This header is what the app and the helper share.
namespace Askpass {

inline constexpr char kSocketVariable[] = "CORVEL_ASKPASS_SOCKET";
inline constexpr char kTokenVariable[] = "CORVEL_ASKPASS_TOKEN";

// True only for the prompt ssh shows when it asks for an account's password.
// ssh also sends its yes/no questions (an unknown host key) to the askpass
// program; those must never get an answer from Corvel.
inline bool isPasswordPrompt(const QString &prompt)
{
    return prompt.trimmed().toLower().endsWith(QLatin1String("password:"));
}

} // namespace Askpass
