// What the simulator's announcement says: its TXT record follows the hub's owner (in the form a
// reader of "claimed" takes), its instance name fits a DNS label, and it is published where the
// simulator listens. The announcement itself, through real Avahi daemons, is tested in
// tests/connection (tst_avahiclaim).
#include "simannouncer.h"
#include "simfixture.h"
#include "simhttp.h"

#include <QNetworkInterface>
#include <QUuid>

using namespace simhttp;

class TestHubSimAnnounce : public QObject
{
    Q_OBJECT
private slots:
    // Only "0" reads as no owner, so the record says 0 or 1; a pairing that gives the hub its
    // owner tells the announcer.
    void txtFollowsTheOwner()
    {
        HubSim sim;
        QVERIFY(sim.start());
        QCOMPARE(SimAnnouncer::txtFor(sim), (QList<QByteArray>{"id=hub-7f3a9c", "claimed=1"}));
        SimFixture::withoutOwner(sim);
        QCOMPARE(SimAnnouncer::txtFor(sim), (QList<QByteArray>{"id=hub-7f3a9c", "claimed=0"}));

        QSignalSpy changed(&sim, &HubSim::hubInfoChanged);
        const QJsonObject body{{u"code"_s, sim.pairingCode()}, {u"memberName"_s, u"Newcomer"_s},
                               {u"deviceName"_s, u"study-pc"_s}, {u"claimId"_s, QUuid::createUuid().toString(QUuid::WithoutBraces)}};
        QCOMPARE(call(sim, "POST", u"api/v1/pair"_s, QString(), body).status, 200);
        QVERIFY(!changed.isEmpty());
        QCOMPARE(SimAnnouncer::txtFor(sim), (QList<QByteArray>{"id=hub-7f3a9c", "claimed=1"}));
    }

    void serviceNameFitsALabel_data()
    {
        QTest::addColumn<QString>("hubName");
        QTest::addColumn<QString>("serviceName");
        QTest::addRow("as it is") << u"Maple House"_s << u"Maple House"_s;
        QTest::addRow("no name") << u"  "_s << u"Vantory hub simulator"_s;
        QTest::addRow("63 bytes") << QString(63, u'a') << QString(63, u'a');
        QTest::addRow("too long") << QString(70, u'a') << QString(63, u'a');
        QTest::addRow("two-byte character across the edge") << QString(62, u'a') + u"é"_s << QString(62, u'a');
        QTest::addRow("surrogate pair across the edge") << QString(61, u'a') + u"\U0001F3E0"_s << QString(61, u'a');
    }
    void serviceNameFitsALabel()
    {
        QFETCH(QString, hubName);
        QFETCH(QString, serviceName);
        HubSim sim;
        QJsonObject info = sim.hubInfo();
        info.insert(u"name"_s, hubName);
        sim.setHubInfo(info);
        QCOMPARE(SimAnnouncer::serviceNameFor(sim), serviceName);
    }

    // A wildcard address is announced everywhere; one address only on its own interface.
    void publishedWhereItListens()
    {
        for (const QHostAddress &any : {QHostAddress(QHostAddress::AnyIPv4), QHostAddress(QHostAddress::AnyIPv6)}) {
            QCOMPARE(SimAnnouncer::scopeFor(any).interfaceIndex, -1);
            QCOMPARE(SimAnnouncer::scopeFor(any).protocol, -1);
        }
        int loopback = 0;
        for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces()) {
            if (interface.flags().testFlag(QNetworkInterface::IsLoopBack))
                loopback = interface.index();
        }
        const SimAnnouncer::Scope scope = SimAnnouncer::scopeFor(QHostAddress(QHostAddress::LocalHost));
        QCOMPARE(scope.interfaceIndex, loopback);
        QCOMPARE(scope.protocol, 0);
    }
};

QTEST_GUILESS_MAIN(TestHubSimAnnounce)
#include "tst_hubsim_announce.moc"
