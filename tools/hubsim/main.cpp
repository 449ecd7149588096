// hubsim: a simulated hub for trying Corvel without one. `hubsim --help` lists the options.
#include "eventstream.h"
#include "hubsim.h"
#include "simfixture.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonObject>
#include <QTextStream>

#include <limits>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("hubsim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("A simulated hub answering the hub API and its event stream on a loopback address.\n"
                       "Tokens of the default fixture: sim-token-owner, sim-token-admin, sim-token-member, sim-token-guest."));
    parser.addHelpOption();
    const QCommandLineOption hostOption(QStringLiteral("host"), QStringLiteral("Address to listen on (loopback only)."),
                                        QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port (0 picks a free one)."), QStringLiteral("port"),
                                        QStringLiteral("8420"));
    const QCommandLineOption fixtureOption(QStringLiteral("fixture"), QStringLiteral("JSON fixture with the hub's state."),
                                           QStringLiteral("file"));
    const QCommandLineOption devicesOption(QStringLiteral("devices"), QStringLiteral("Replace the devices with N generated ones."),
                                           QStringLiteral("N"));
    const QCommandLineOption mqttOption(QStringLiteral("mqtt-rate"),
                                        QStringLiteral("Stream generated MQTT traffic at N frames a second."), QStringLiteral("N"));
    const QCommandLineOption standDownOption(QStringLiteral("stand-down"),
                                             QStringLiteral("The hub stood a radio down after running out of memory."));
    const QCommandLineOption pressureOption(QStringLiteral("memory-pressure"),
                                            QStringLiteral("Memory is short with both radios on."));
    const QCommandLineOption coordinatorOption(QStringLiteral("coordinator-problem"),
                                               QStringLiteral("The Zigbee coordinator's firmware is too old."));
    const QCommandLineOption oldHubOption(QStringLiteral("old-hub"),
                                          QStringLiteral("A build without capability records; newer paths answer 404."));
    const QCommandLineOption keysOption(QStringLiteral("key-variety"),
                                        QStringLiteral("More API keys: expired, rate-limited, refused a permission."));
    const QCommandLineOption aiOption(QStringLiteral("ai"),
                                      QStringLiteral("AI set-up: ") + SimFixture::aiVariants().join(QStringLiteral(", ")) + QLatin1Char('.'),
                                      QStringLiteral("variant"));
    const QCommandLineOption wifiOption(QStringLiteral("wifi-outcome"),
                                        QStringLiteral("How Wi-Fi changes end: joined, failed or refused."), QStringLiteral("outcome"));
    parser.addOptions({hostOption, portOption, fixtureOption, devicesOption, mqttOption, standDownOption, pressureOption,
                       coordinatorOption, oldHubOption, keysOption, aiOption, wifiOption});
    parser.process(app);

    QTextStream err(stderr);
    const QHostAddress address(parser.value(hostOption));
    if (address.isNull() || !address.isLoopback()) {
        err << "hubsim listens on loopback addresses only.\n";
        return 2;
    }
    auto count = [&](const QCommandLineOption &option, int &out) {
        bool ok = false;
        out = parser.value(option).toInt(&ok);
        if (!ok || out < 0) {
            err << "--" << option.names().first() << " takes a whole number of at least 0.\n";
            return false;
        }
        return true;
    };

    HubSim sim;
    if (parser.isSet(fixtureOption)) {
        QFile f(parser.value(fixtureOption));
        if (!f.open(QIODevice::ReadOnly)) {
            err << "Cannot read " << f.fileName() << "\n";
            return 2;
        }
        sim.loadFixture(f.readAll());
    }
    if (parser.isSet(devicesOption)) {
        int n = 0;
        if (!count(devicesOption, n))
            return 2;
        SimFixture::setDeviceCount(sim, n);
    }
    if (parser.isSet(standDownOption))
        SimFixture::radioStandDown(sim);
    if (parser.isSet(pressureOption))
        SimFixture::memoryPressure(sim);
    if (parser.isSet(coordinatorOption))
        SimFixture::coordinatorProblem(sim);
    if (parser.isSet(oldHubOption))
        SimFixture::oldHub(sim);
    if (parser.isSet(keysOption))
        SimFixture::keyVariety(sim);
    if (parser.isSet(aiOption) && !SimFixture::setAIVariant(sim, parser.value(aiOption))) {
        err << "--ai takes one of: " << SimFixture::aiVariants().join(QStringLiteral(", ")) << "\n";
        return 2;
    }
    if (parser.isSet(wifiOption) && !SimFixture::setWiFiOutcome(sim, parser.value(wifiOption))) {
        err << "--wifi-outcome takes joined, failed or refused.\n";
        return 2;
    }
    int mqttRate = 0;
    if (parser.isSet(mqttOption) && !count(mqttOption, mqttRate))
        return 2;

    if (!sim.start(address, quint16(parser.value(portOption).toUInt()))) {
        err << "Cannot listen on " << address.toString() << ":" << parser.value(portOption) << "\n";
        return 1;
    }
    sim.clock().run();
    SimEventStream::of(sim)->setBacklogEnabled(true);
    if (mqttRate > 0)
        SimEventStream::of(sim)->startMqtt(std::numeric_limits<qint64>::max() / 2, mqttRate, 200);

    QTextStream out(stdout);
    out << "Listening on " << sim.baseUrl().toString() << "\n";
    out << "Hub id: " << sim.hubId() << "\n";
    out << "Pairing code: " << sim.pairingCode() << "\n";
    out.flush();
    return app.exec();
}
