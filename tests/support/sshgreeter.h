#pragma once

// The far end of a port probe: a TCP server that greets every connection with fixed bytes, as
// an SSH server sends its identification line, and then says nothing more. An empty greeting
// makes a machine that accepts and stays silent.

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

class SSHGreeter : public QTcpServer
{
public:
    explicit SSHGreeter(QByteArray greeting = {}, QObject *parent = nullptr);
    // Connections accepted and not yet closed by either side.
    int openConnections() const;

private:
    QByteArray m_greeting;
    QList<QPointer<QTcpSocket>> m_accepted;
};
