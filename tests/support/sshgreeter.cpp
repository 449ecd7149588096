/*
 * Greets connections as they arrive and keeps guarded pointers to their sockets, so that the count
 * passes over those already deleted.
 */
#include "sshgreeter.h"

#include <algorithm>

SSHGreeter::SSHGreeter(QByteArray greeting, QObject *parent)
    : QTcpServer(parent), m_greeting(std::move(greeting))
{
    connect(this, &QTcpServer::newConnection, this, [this] {
        // One newConnection signal can stand for several waiting connections, so the queue is
        // emptied.
        while (QTcpSocket *socket = nextPendingConnection()) {
            m_accepted.append(socket);
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            if (!m_greeting.isEmpty())
                socket->write(m_greeting);
        }
    });
}

int SSHGreeter::openConnections() const
{
    return int(std::count_if(m_accepted.begin(), m_accepted.end(), [](const QPointer<QTcpSocket> &socket) {
        return socket && socket->state() == QAbstractSocket::ConnectedState;
    }));
}
