// devclaim: claims a hub (a running hubsim, usually) through its pairing call and saves it with
// HubStore, token in the keyring, exactly as a claim in the app does. For trying `make run`
// without a Raspberry Pi. When the keyring can't keep the token it says why and what to do, and
// exits with 1; on a terminal it first offers to save again.
//
//   devclaim --host 127.0.0.1 --port 8420 --code CODE [--member NAME]
#include "connection/hubapiclient.h"
#include "connection/hubstore.h"
#include "records/hubinfo.h"
#include "records/people.h"
#include "connection/mqttjournal.h"
#include "platform/computername.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>
#include <QTimer>
#include <QUuid>

#include <QCoroTask>

#include <iostream>
#include <string>
#include <unistd.h>

namespace {

QCoro::Task<int> claim(QString host, int port, QString code, QString member)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    const auto base = HubAPIClient::makeBaseURL(host, port);
    if (!base) {
        err << "Not a hub address: " << host << ":" << port << "\n";
        co_return 2;
    }
    const HubAPIClient client(*base, std::nullopt);
    HubInfo info;
    HubPairResponse paired;
    try {
        info = co_await client.hubInfo();
        const QString device = co_await thisMacName();
        paired = co_await client.pair(code, member, device, QUuid::createUuid());
    } catch (const HubAPIClient::ClientError &e) {
        // The hub answers a wrong code with 401, which the client's own sentence reads as refused access.
        if (e.isBadStatus() && e.status() == 401)
            err << "The hub didn't accept that pairing code: give the one the hub printed.\n";
        else
            err << "The hub did not take the claim: " << e.what() << "\n";
        co_return 1;
    } catch (const std::exception &e) {
        err << "The hub did not take the claim: " << e.what() << "\n";
        co_return 1;
    }
    KnownHub hub;
    hub.hubID = info.hubId;
    hub.name = info.name;
    hub.host = host;
    hub.port = port;
    hub.memberName = member;
    hub.createdAt = QDateTime::currentDateTimeUtc();
    MqttJournal journal;
    HubStore store(&journal);
    HubStore::AddOutcome outcome = co_await store.add(hub, paired.token);
    // The hub has made this computer a member already: its token lives only here until it is
    // saved, so on a terminal it waits for another try once the keyring is mended.
    while (!outcome.added) {
        err << outcome.problem << "\n";
        if (!isatty(STDIN_FILENO))
            co_return 1;
        err << "Press Return to save it again, or Ctrl+D to give up.\n";
        err.flush();
        std::string line;
        if (!std::getline(std::cin, line))
            co_return 1;
        outcome = co_await store.add(hub, paired.token);
    }
    if (!outcome.remembered) {
        err << outcome.problem << "\n";
        co_return 1;
    }
    out << "Claimed \"" << hub.name << "\" (" << hub.hubID << ") at " << host << ":" << port << "\n";
    co_return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("devclaim"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Claims a hub through its pairing code and saves it for Corvel."));
    parser.addHelpOption();
    const QCommandLineOption hostOption(QStringLiteral("host"), QStringLiteral("The hub's address."),
                                        QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("The hub's port."),
                                        QStringLiteral("port"), QStringLiteral("8420"));
    const QCommandLineOption codeOption(QStringLiteral("code"), QStringLiteral("The pairing code the hub shows."),
                                        QStringLiteral("code"));
    const QCommandLineOption memberOption(QStringLiteral("member"), QStringLiteral("Your name on the hub."),
                                          QStringLiteral("name"), QStringLiteral("Developer"));
    parser.addOptions({hostOption, portOption, codeOption, memberOption});
    parser.process(app);
    if (!parser.isSet(codeOption)) {
        QTextStream(stderr) << "A pairing code is needed (--code; hubsim prints it at start).\n";
        return 2;
    }
    bool portOk = false;
    const int port = parser.value(portOption).toInt(&portOk);
    if (!portOk || port <= 0 || port > 65535) {
        QTextStream(stderr) << "Not a port: " << parser.value(portOption) << "\n";
        return 2;
    }
    int result = 1;
    QTimer::singleShot(0, &app, [&] {
        [](int *result, QString host, int port, QString code, QString member) -> QCoro::Task<> {
            *result = co_await claim(host, port, code, member);
            QCoreApplication::exit(*result);
        }(&result, parser.value(hostOption), port, parser.value(codeOption), parser.value(memberOption));
    });
    app.exec();
    return result;
}
