#pragma once

#include "install/askpassprotocol.h"

#include <QMap>
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;

namespace Askpass {

// Name prefix of the private folder that holds the socket during one run.
inline constexpr char kFolderPrefix[] = "corvel-askpass-";
// The socket's name inside that folder.
inline constexpr char kSocketName[] = "socket";
// The longest socket path that a listen with user-only access takes: the kernel allows 107
// bytes, but Qt's listen with that option refuses paths longer than 104.
inline constexpr qsizetype kMaxSocketPath = 104;

// The helper as installed: beside the running executable.
QString helperPath();

} // namespace Askpass

// Serves one password to the askpass helper of one ssh run. It exists for that
// run only: destroying it closes the socket and removes its folder.
class AskpassServer : public QObject
{
    Q_OBJECT
public:
    // Null, with a sentence in *error, when the folder or socket cannot be made
    // or the helper is missing. `helper` is the helper program ssh runs; empty:
    // Askpass::helperPath().
    static std::unique_ptr<AskpassServer> open(const QString &password, const QString &helper, QString *error);
    static std::unique_ptr<AskpassServer> open(const QString &password, QString *error)
    {
        return open(password, {}, error);
    }
    ~AskpassServer() override;

    // SSH_ASKPASS, SSH_ASKPASS_REQUIRE=force, and the socket and token the helper needs.
    QMap<QString, QString> environment() const;
    QString folder() const { return m_folder; }
    QString socketPath() const;
    // True once the password was handed out; it is handed out only once.
    bool answered() const { return m_answered; }

private:
    AskpassServer(QString password, QString helper, QString folder, QByteArray token);
    void onNewConnection();

    QString m_password;
    QString m_helper;
    QString m_folder;
    QByteArray m_token;
    QLocalServer *m_server = nullptr;
    bool m_answered = false;
};
