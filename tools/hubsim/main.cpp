// hubsim: a simulated hub for trying Corvel without one. `hubsim --help` lists the options.
#include "eventstream.h"
#include "hubsim.h"
#include "simannouncer.h"
#include "simfault.h"
#include "simfixture.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTextStream>

#include <limits>
#include <memory>

namespace {

// Collects the keys from the current state, so the messages for a refused --pair-as or --invite
// list the roles of the loaded fixture and not a fixed set. A role without a key adds an empty
// string.
QStringList roleKeys(HubSim &sim)
{
    QStringList out;
    // toArray() returns an array by value, which the loop keeps alive until it ends; the state
    // itself is only read.
    for (const QJsonValue &role : sim.state().value(QStringLiteral("roles")).toArray())
        out.append(role.toObject().value(QStringLiteral("key")).toString());
    return out;
}

// Follows the role id stored under "pairing" to the entry in "roles" with the same id and takes
// its name. An id that matches no role comes back as it is, so the start-up text still has
// something to show.
QString pairingRoleName(HubSim &sim)
{
    const QString id = sim.state().value(QStringLiteral("pairing")).toObject().value(QStringLiteral("role")).toString();
    for (const QJsonValue &role : sim.state().value(QStringLiteral("roles")).toArray()) {
        if (role.toObject().value(QStringLiteral("id")).toString() == id)
            return role.toObject().value(QStringLiteral("name")).toString();
    }
    return id;
}

} // namespace

// Runs in a fixed order: parse the options, check the address, shape the simulator's state,
// listen, print what a user needs to connect, announce if asked, then enter the event loop. Every
// check that can refuse an option comes before start(), so a bad command line never opens a port.
// A value refused here ends with exit code 2, a failure to listen with 1.
int main(int argc, char *argv[])
{
    // Must exist before the parser processes its arguments and before the server is created, since
    // sockets and timers need the application's event loop. Declared first, it is also destroyed
    // last.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("hubsim"));

    // Each option is an object that the code below hands to isSet(), value() or values(). Those
    // with a value name are followed by a value on the command line; the others are plain
    // switches.
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("A simulated hub answering the hub API and its event stream on 127.0.0.1 (or the address of --listen).\n"
                       "Tokens of the default fixture: sim-token-owner, sim-token-admin, sim-token-member, sim-token-guest."));
    parser.addHelpOption();
    const QCommandLineOption listenOption(QStringLiteral("listen"),
                                          QStringLiteral("Address of this computer to listen on (default 127.0.0.1): 0.0.0.0 for "
                                                         "every address, or one of its network addresses, so that other computers "
                                                         "reach the simulator. Anyone on that network then can, and the fixture's "
                                                         "tokens are no secret."),
                                          QStringLiteral("address"));
    const QCommandLineOption hostOption(QStringLiteral("host"), QStringLiteral("Like --listen, for loopback addresses only."),
                                        QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption announceOption(QStringLiteral("announce"),
                                            QStringLiteral("Announce the hub on the network through the Avahi daemon, as a hub does "
                                                           "(\"_vantory._tcp\" on its port, TXT id and claimed), so that Corvel lists "
                                                           "it under \"Found on your network\"; with --unclaimed it offers to claim it "
                                                           "with the printed pairing code. Needs --listen with an address other "
                                                           "computers reach."));
    const QCommandLineOption unclaimedOption(QStringLiteral("unclaimed"),
                                             QStringLiteral("The hub has no owner yet, as after an install: it says \"claimed\": false "
                                                            "(and announces claimed=0) until someone pairs with its pairing code."));
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port (0 picks a free one)."), QStringLiteral("port"),
                                        QStringLiteral("8420"));
    const QCommandLineOption fixtureOption(QStringLiteral("fixture"), QStringLiteral("JSON fixture with the hub's state."),
                                           QStringLiteral("file"));
    const QCommandLineOption devicesOption(QStringLiteral("devices"), QStringLiteral("Replace the devices with N generated ones."),
                                           QStringLiteral("N"));
    const QCommandLineOption roomsOption(QStringLiteral("rooms"),
                                         QStringLiteral("Replace the rooms with N generated ones spread over eight zones "
                                                        "(every tenth in no zone)."),
                                         QStringLiteral("N"));
    const QCommandLineOption mqttOption(QStringLiteral("mqtt-rate"),
                                        QStringLiteral("Stream generated MQTT traffic at N frames a second."), QStringLiteral("N"));
    const QCommandLineOption standDownOption(QStringLiteral("stand-down"),
                                             QStringLiteral("The hub stood a radio down after running out of memory."));
    const QCommandLineOption standDownStoppedOption(
        QStringLiteral("stand-down-stopped"),
        QStringLiteral("The hub stood a radio down twice and stopped trying both again on its own."));
    const QCommandLineOption bothRadiosOption(QStringLiteral("both-radios"),
                                              QStringLiteral("A board that runs both radios at once."));
    const QCommandLineOption pressureOption(QStringLiteral("memory-pressure"),
                                            QStringLiteral("Memory is short with both radios on."));
    const QCommandLineOption coordinatorOption(QStringLiteral("coordinator-problem"),
                                               QStringLiteral("The Zigbee coordinator's firmware is too old."));
    const QCommandLineOption oldHubOption(QStringLiteral("old-hub"),
                                          QStringLiteral("A build without capability records; newer paths answer 404."));
    const QCommandLineOption keysOption(QStringLiteral("key-variety"),
                                        QStringLiteral("More API keys: expired, rate-limited, refused a permission."));
    const QCommandLineOption openBrokerOption(QStringLiteral("open-broker"),
                                              QStringLiteral("The MQTT broker takes connections without a password."));
    // The list of variants comes from the same function as the error message further down, so the
    // help and the refusal name the same values.
    const QCommandLineOption aiOption(QStringLiteral("ai"),
                                      QStringLiteral("AI set-up: ") + SimFixture::aiVariants().join(QStringLiteral(", ")) + QLatin1Char('.'),
                                      QStringLiteral("variant"));
    const QCommandLineOption wifiOption(QStringLiteral("wifi-outcome"),
                                        QStringLiteral("How Wi-Fi changes end: joined, failed, refused or refused-quietly."), QStringLiteral("outcome"));
    const QCommandLineOption pairAsOption(QStringLiteral("pair-as"),
                                          QStringLiteral("Pairing with the pairing code makes a member of this role (its key or id: "
                                                         "admin, member, guest, …) instead of an owner."),
                                          QStringLiteral("role"));
    const QCommandLineOption inviteOption(QStringLiteral("invite"),
                                          QStringLiteral("Print an invitation code for this role (key or id); pairing with it makes a "
                                                         "member of that role. May be given more than once."),
                                          QStringLiteral("role"));
    const QCommandLineOption helloOption(QStringLiteral("hello"),
                                         QStringLiteral("The streams the event stream's hello offers: all (default), no-mqtt (a hub "
                                                        "without its MQTT adapter), empty, no-streams (a hub older than the traffic "
                                                        "inspector) or none (no hello). Without mqtt the hub sends no MQTT traffic."),
                                         QStringLiteral("variant"));
    const QCommandLineOption aiRunsMaxOption(QStringLiteral("ai-runs-max"),
                                             QStringLiteral("The most AI runs one request may ask for, as the hub announces it (maxLimit; "
                                                            "0 or less: one), or \"absent\" for a hub that announces none."),
                                             QStringLiteral("N|absent"));
    const QCommandLineOption aiRunsNoCursorOption(QStringLiteral("ai-runs-no-cursor"),
                                                  QStringLiteral("The AI run log takes no \"before\" cursor: pages grow from the newest run."));
    const QCommandLineOption aiRunsCountOption(QStringLiteral("ai-runs-count"),
                                               QStringLiteral("Replace the AI run log with N runs of every kind, an hour apart."),
                                               QStringLiteral("N"));
    const QCommandLineOption faultOption(QStringLiteral("fault"),
                                         QStringLiteral("Script a fault; may be given more than once. ") + SimFault::syntax(),
                                         QStringLiteral("fault"));
    // An option has to be in this list as well as declared above: process() treats one that was
    // not added as unknown and ends the program.
    parser.addOptions({listenOption, hostOption, announceOption, unclaimedOption, portOption, fixtureOption, devicesOption, roomsOption,
                       mqttOption, standDownOption, standDownStoppedOption, bothRadiosOption, pressureOption,
                       coordinatorOption, oldHubOption, keysOption, openBrokerOption, aiOption, wifiOption, pairAsOption, inviteOption,
                       helloOption, aiRunsMaxOption, aiRunsNoCursorOption, aiRunsCountOption, faultOption});
    // Handles --help and unknown options itself by printing and exiting, so the code below runs
    // only with options from the list above.
    parser.process(app);

    // Buffered, and written out when the stream is destroyed. Each message to it is followed by a
    // return from main, so none needs a flush; a message that lets the program go on would need
    // one.
    QTextStream err(stderr);
    // Without this check --listen would win silently, because the next step prefers it whenever it
    // is set.
    if (parser.isSet(listenOption) && parser.isSet(hostOption)) {
        err << "--listen and --host both name the address to listen on: give one of them.\n";
        return 2;
    }
    // QHostAddress parses numeric addresses only and looks up no names, so "localhost" gives a
    // null address and is refused below under either option.
    const QHostAddress address(parser.value(parser.isSet(listenOption) ? listenOption : hostOption));
    if (parser.isSet(listenOption) && address.isNull()) {
        err << "--listen takes an IP address of this computer, such as 127.0.0.1, 0.0.0.0 or 192.168.1.20.\n";
        return 2;
    }
    if (!parser.isSet(listenOption) && (address.isNull() || !address.isLoopback())) {
        err << "--host takes loopback addresses only; --listen takes any address of this computer.\n";
        return 2;
    }
    // Without --listen the check above has already limited the address to loopback, so --announce
    // on its own always ends here.
    if (parser.isSet(announceOption) && address.isLoopback()) {
        err << "--announce needs --listen 0.0.0.0 or this computer's network address: the announcement leads other "
               "computers there, and a loopback address answers only on this one.\n";
        return 2;
    }
    // Reads an option's value as a count and prints the error itself, so callers only return 2.
    // "12" gives 12 and 0 is allowed; "-1", "12x" and a number too large for int are refused. On
    // false, out must not be used.
    auto count = [&](const QCommandLineOption &option, int &out) {
        bool ok = false;
        out = parser.value(option).toInt(&ok);
        if (!ok || out < 0) {
            err << "--" << option.names().first() << " takes a whole number of at least 0.\n";
            return false;
        }
        return true;
    };

    // Lives on main's stack for the whole run. The announcer further down takes a reference to it
    // and is declared later, so it is destroyed first.
    HubSim sim;
    // The fixture has to be loaded before the options below are applied: they adjust the state it
    // seeds, and --pair-as and --invite take roles of the home it describes.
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
    if (parser.isSet(roomsOption)) {
        int n = 0;
        if (!count(roomsOption, n))
            return 2;
        // The 8 is the "eight zones" that the help text of --rooms promises; change both together.
        SimFixture::setRoomCount(sim, n, 8);
    }
    if (parser.isSet(unclaimedOption))
        SimFixture::withoutOwner(sim);
    if (parser.isSet(bothRadiosOption))
        SimFixture::bothRadiosBoard(sim);
    if (parser.isSet(standDownOption))
        SimFixture::radioStandDown(sim);
    // Runs after the plain --stand-down, so with both switches given this call is the last to
    // touch the state.
    if (parser.isSet(standDownStoppedOption))
        SimFixture::radioStandDown(sim, false);
    if (parser.isSet(pressureOption))
        SimFixture::memoryPressure(sim);
    if (parser.isSet(coordinatorOption))
        SimFixture::coordinatorProblem(sim);
    if (parser.isSet(oldHubOption))
        SimFixture::oldHub(sim);
    if (parser.isSet(keysOption))
        SimFixture::keyVariety(sim);
    if (parser.isSet(openBrokerOption))
        SimFixture::openBroker(sim);
    // The && calls the setter only when the option was given. The setter both applies the variant
    // and reports, by returning false, a value it does not take; the same pattern serves
    // --wifi-outcome, --pair-as and --hello.
    if (parser.isSet(aiOption) && !SimFixture::setAIVariant(sim, parser.value(aiOption))) {
        err << "--ai takes one of: " << SimFixture::aiVariants().join(QStringLiteral(", ")) << "\n";
        return 2;
    }
    if (parser.isSet(wifiOption) && !SimFixture::setWiFiOutcome(sim, parser.value(wifiOption))) {
        err << "--wifi-outcome takes joined, failed, refused or refused-quietly.\n";
        return 2;
    }
    // Checked here with the other options but used only after the hub listens. It stays 0 without
    // the option, so --mqtt-rate 0 means the same as leaving it out.
    int mqttRate = 0;
    if (parser.isSet(mqttOption) && !count(mqttOption, mqttRate))
        return 2;
    if (parser.isSet(pairAsOption) && !SimFixture::setPairingRole(sim, parser.value(pairAsOption))) {
        err << "--pair-as takes a role of this home: " << roleKeys(sim).join(QStringLiteral(", ")) << "\n";
        return 2;
    }
    // The lines are kept until the hub listens, so a later option that is refused leaves no codes
    // printed for a hub that never ran.
    QStringList invitations;
    for (const QString &role : parser.values(inviteOption)) {
        QString roleName;
        const QString code = SimFixture::addInvitation(sim, role, &roleName);
        // An empty code is how addInvitation() says that it does not take the role; roleName is
        // used only after this check.
        if (code.isEmpty()) {
            err << "--invite takes a role of this home: " << roleKeys(sim).join(QStringLiteral(", ")) << "\n";
            return 2;
        }
        invitations.append(QStringLiteral("Invitation code for ") + roleName + QStringLiteral(": ") + code);
    }
    if (parser.isSet(helloOption) && !SimEventStream::of(sim)->setHelloVariant(parser.value(helloOption))) {
        err << "--hello takes one of: " << SimEventStream::helloVariants().join(QStringLiteral(", ")) << "\n";
        return 2;
    }
    // Does not use count(), because negative numbers and the word "absent" are valid here. "50"
    // passes 50, "-3" passes -3, "absent" fails toInt() and passes no value, and "abc" fails both
    // tests and is refused.
    if (parser.isSet(aiRunsMaxOption)) {
        const QString value = parser.value(aiRunsMaxOption);
        bool ok = false;
        const int maxLimit = value.toInt(&ok);
        if (!ok && value != QLatin1String("absent")) {
            err << "--ai-runs-max takes a whole number or \"absent\".\n";
            return 2;
        }
        SimFixture::setAIRunsMaxLimit(sim, ok ? std::optional(maxLimit) : std::nullopt);
    }
    if (parser.isSet(aiRunsNoCursorOption))
        SimFixture::setAIRunsCursor(sim, false);
    if (parser.isSet(aiRunsCountOption)) {
        int n = 0;
        if (!count(aiRunsCountOption, n))
            return 2;
        SimFixture::setAIRunCount(sim, n);
    }
    // Faults are applied one by one in command-line order. If a later one does not parse, the
    // program ends before listening, so the ones already applied have no effect.
    for (const QString &text : parser.values(faultOption)) {
        QString problem;
        const std::optional<SimFault> fault = SimFault::parse(text, &problem);
        if (!fault) {
            err << "--fault " << text << ": " << problem << "\n";
            return 2;
        }
        fault->applyTo(sim);
    }

    // Comes after all set-up, so the first client already meets the finished state, invitations
    // and faults.
    if (!sim.start(address, quint16(parser.value(portOption).toUInt()))) {
        err << "Cannot listen on " << address.toString() << ":" << parser.value(portOption) << "\n";
        return 1;
    }
    // Tests move this clock by hand. Nothing does so here, so it has to run by itself for
    // scheduled changes, such as the end of a permit-join window, to happen.
    sim.clock().run();
    SimEventStream::of(sim)->setBacklogEnabled(true);
    // The first argument is about 4.6e18, so large that the traffic has no practical end: even at
    // 1000 a second, counting that far takes over 100 million years.
    if (mqttRate > 0)
        SimEventStream::of(sim)->startMqtt(std::numeric_limits<qint64>::max() / 2, mqttRate, 0);

    // Printed only after start() succeeded, because with --port 0 the port is not known before
    // then.
    QTextStream out(stdout);
    out << "Listening on " << sim.baseUrl().toString() << "\n";
    out << "Hub id: " << sim.hubId() << "\n";
    out << "Pairing code: " << sim.pairingCode() << "\n";
    if (parser.isSet(pairAsOption))
        out << "Pairing with it makes a member of the role " << pairingRoleName(sim) << "\n";
    // std::as_const keeps the loop from detaching the list, which a range-for over a non-const Qt
    // container may do.
    for (const QString &line : std::as_const(invitations))
        out << line << "\n";
    // Shows each fault as it was typed, apart from surrounding spaces. All of them parsed, or the
    // program would have ended above.
    for (const QString &text : parser.values(faultOption))
        out << "Scripted fault: " << text.trimmed() << "\n";
    if (!address.isLoopback())
        out << "Other computers on the network reach this simulator, and its fixture's tokens are no secret.\n";
    // app.exec() below blocks for the whole run and this stream lives until main returns, so
    // without the flush the address and codes could stay in the buffer unseen.
    out.flush();

    // Declared outside the if so that it outlives the block and stays alive while the event loop
    // runs. It stays null without --announce.
    std::unique_ptr<SimAnnouncer> announcer;
    if (parser.isSet(announceOption)) {
        // A missing "claimed" reads as false, so the note appears only when the hub's description
        // says true.
        if (sim.hubInfo().value(QStringLiteral("claimed")).toBool())
            out << "The hub says it has an owner, so Corvel lists it as claimed and offers no Claim; add --unclaimed "
                   "to claim it with the pairing code.\n";
        // Empties this buffer before the handlers below write to stdout through streams of their
        // own, which keeps the lines in order.
        out.flush();
        announcer = std::make_unique<SimAnnouncer>(sim);
        // Both signals are connected before start(), so a result reported during that call is not
        // missed. The handler makes its own stream, whose destruction at the end of each call
        // writes the line at once.
        QObject::connect(announcer.get(), &SimAnnouncer::announced, [](const QString &name, const QList<QByteArray> &txt) {
            QTextStream said(stdout);
            said << QStringLiteral("Announced on the network as “") << name << QStringLiteral("” (")
                 << QLatin1String(SimAnnouncer::kServiceType) << QStringLiteral(", ") << QString::fromUtf8(txt.join(' '))
                 << QStringLiteral(")\n");
        });
        // A problem with announcing is only reported: the program goes on and the hub still
        // answers at the printed address.
        QObject::connect(announcer.get(), &SimAnnouncer::problem, [](const QString &sentence) {
            QTextStream said(stderr);
            said << sentence << "\n";
        });
        announcer->start();
    }
    return app.exec();
}
