// What the hub page tells a screen reader of its own accord, as a table: the hub going offline and
// coming back online, and no news while it is being checked.

#include "hubpage/hubpageannouncements.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using Connection = HubConnection;

class TestHubPageAnnouncements : public QObject
{
    Q_OBJECT

private slots:
    void connectionSentence_data()
    {
        QTest::addColumn<Connection>("before");
        QTest::addColumn<Connection>("after");
        QTest::addColumn<QString>("sentence"); // empty: nothing said
        QTest::addRow("goes offline") << Connection::Online << Connection::Offline << u"Maple House is offline."_s;
        QTest::addRow("comes back") << Connection::Offline << Connection::Online << u"Maple House is online again."_s;
        QTest::addRow("first answer") << Connection::Checking << Connection::Online << QString();
        QTest::addRow("first failure") << Connection::Checking << Connection::Offline << QString();
        QTest::addRow("checked again") << Connection::Online << Connection::Checking << QString();
        QTest::addRow("still online") << Connection::Online << Connection::Online << QString();
    }

    void connectionSentence()
    {
        QFETCH(Connection, before);
        QFETCH(Connection, after);
        QFETCH(QString, sentence);
        QCOMPARE(hubpageannouncements::connectionSentence(u"Maple House"_s, before, after).value_or(QString()), sentence);
    }
};

QTEST_GUILESS_MAIN(TestHubPageAnnouncements)
#include "tst_hubpageannouncements.moc"
