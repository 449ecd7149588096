// corvel-askpass: the SSH_ASKPASS program of Corvel's password sign-in.
//
// ssh runs it with its prompt as the only argument and reads the answer from its
// standard output. It answers password prompts only, by fetching the password
// once from the running Corvel over the socket named in its environment; every
// other question (such as whether to trust an unknown host key) gets no answer
// and a non-zero exit, which ssh takes as "no".
#include "install/askpassprotocol.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QLocalSocket>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString prompt = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (!Askpass::isPasswordPrompt(prompt))
        return 1;

    const QString socketPath = qEnvironmentVariable(Askpass::kSocketVariable);
    const QByteArray token = qgetenv(Askpass::kTokenVariable);
    if (socketPath.isEmpty() || token.isEmpty())
        return 1;

    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(5000))
        return 1;
    socket.write(token + '\n');
    if (!socket.waitForBytesWritten(5000))
        return 1;
    QByteArray answer;
    while (socket.state() == QLocalSocket::ConnectedState && socket.waitForReadyRead(5000))
        answer += socket.readAll();
    answer += socket.readAll();
    if (answer.isEmpty())
        return 1;

    std::fwrite(answer.constData(), 1, static_cast<size_t>(answer.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    answer.fill(0);
    return 0;
}
