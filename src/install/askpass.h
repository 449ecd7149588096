#pragma once

#include <QMap>
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;

// Handing a password to ssh without writing it anywhere.
//
// During a password sign-in ssh runs SSH_ASKPASS, Corvel's own small helper
// (corvel-askpass). The helper connects to a socket that the running app opened
// in a private folder of the user's runtime directory, proves itself with a
// one-time token from its environment, receives the password once and prints it
// for ssh. The password never touches a file, a command line or an environment.
namespace Askpass {

inline constexpr char kSocketVariable[] = "CORVEL_ASKPASS_SOCKET";
inline constexpr char kTokenVariable[] = "CORVEL_ASKPASS_TOKEN";
// Overrides where the helper is looked for (tests run from their own folder).
inline constexpr char kHelperVariable[] = "CORVEL_ASKPASS_HELPER";
// Name prefix of the private folder that holds the socket during one run.
inline constexpr char kFolderPrefix[] = "corvel-askpass-";

// True only for the prompt ssh shows when it asks for an account's password.
// ssh also sends its yes/no questions (an unknown host key) to the askpass
// program; those must never get an answer from Corvel.
bool isPasswordPrompt(const QString &prompt);

// The helper beside the running executable, or the override's path.
QString helperPath();

} // namespace Askpass

// Serves one password to the askpass helper of one ssh run. It exists for that
// run only: destroying it closes the socket and removes its folder.
class AskpassServer : public QObject
{
    Q_OBJECT
public:
    // Null, with a sentence in *error, when the folder or socket cannot be made
    // or the helper is missing.
    static std::unique_ptr<AskpassServer> open(const QString &password, QString *error);
    ~AskpassServer() override;

    // SSH_ASKPASS, SSH_ASKPASS_REQUIRE=force, and the socket and token the helper needs.
    QMap<QString, QString> environment() const;
    QString folder() const { return m_folder; }
    QString socketPath() const;
    // True once the password was handed out; it is handed out only once.
    bool answered() const { return m_answered; }

private:
    AskpassServer(QString password, QString folder, QByteArray token);
    void onNewConnection();

    QString m_password;
    QString m_folder;
    QByteArray m_token;
    QLocalServer *m_server = nullptr;
    bool m_answered = false;
};
