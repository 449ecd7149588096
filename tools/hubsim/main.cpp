// hubsim: a simulated hub for trying Corvel without one.
//
//   hubsim [--host 127.0.0.1] [--port 8420] [--fixture FILE]
#include "hubsim.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("hubsim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A simulated hub answering the hub API on a loopback address."));
    parser.addHelpOption();
    QCommandLineOption hostOption(QStringLiteral("host"), QStringLiteral("Address to listen on."), QStringLiteral("address"),
                                  QStringLiteral("127.0.0.1"));
    QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port (0 picks a free one)."), QStringLiteral("port"),
                                  QStringLiteral("8420"));
    QCommandLineOption fixtureOption(QStringLiteral("fixture"), QStringLiteral("JSON fixture with the hub's state."),
                                     QStringLiteral("file"));
    parser.addOptions({hostOption, portOption, fixtureOption});
    parser.process(app);

    const QHostAddress address(parser.value(hostOption));
    if (address.isNull() || !address.isLoopback()) {
        QTextStream(stderr) << "hubsim listens on loopback addresses only.\n";
        return 2;
    }

    HubSim sim;
    if (parser.isSet(fixtureOption)) {
        QFile f(parser.value(fixtureOption));
        if (!f.open(QIODevice::ReadOnly)) {
            QTextStream(stderr) << "Cannot read " << f.fileName() << "\n";
            return 2;
        }
        sim.loadFixture(f.readAll());
    }
    if (!sim.start(address, quint16(parser.value(portOption).toUInt()))) {
        QTextStream(stderr) << "Cannot listen on " << address.toString() << ":" << parser.value(portOption) << "\n";
        return 1;
    }
    QTextStream out(stdout);
    out << "Listening on " << sim.baseUrl().toString() << "\n";
    out << "Hub id: " << sim.hubId() << "\n";
    out << "Pairing code: " << sim.pairingCode() << "\n";
    out.flush();
    return app.exec();
}
