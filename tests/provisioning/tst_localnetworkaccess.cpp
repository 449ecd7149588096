// The local-network standing: always clear on Linux with nothing asked, the one stored setting
// read back, and the fake the pages are driven with.
#include "provisioning/localnetworkaccess.h"

#include <QCoreApplication>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Checks LocalNetworkAccess against a private settings store, then drives FakeLocalNetworkAccess
// by hand. initTestCase points QSettings at a temporary directory before anything reads or writes
// a setting, and init empties that store ahead of each test run, so rows cannot affect one
// another. The real class is expected to keep its standing and its stored setting through ask(),
// while the fake changes standing through setStanding() and merely counts its asks.
class TestLocalNetworkAccess : public QObject
{
    Q_OBJECT
    QTemporaryDir m_config;

private slots:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        // Must come before the first QSettings object. QSettings works out its location from this
        // variable, and init() calls clear(), which would otherwise empty a store in the user's
        // own configuration.
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        QCoreApplication::setOrganizationName(QStringLiteral("CorvelTest"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_localnetworkaccess"));
    }

    // Runs before each data row too, so the value stored by one row is gone when the next begins.
    void init() { QSettings().clear(); }

    void standingIsClearAndAskChangesNothing_data()
    {
        // A QVariant rather than a bool, because an absent setting and a stored false are
        // different cases that both read as not asked.
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("hasAsked");
        QTest::addRow("first run") << QVariant() << false;
        QTest::addRow("asked on another system") << QVariant(true) << true;
        QTest::addRow("stored false") << QVariant(false) << false;
    }
    void standingIsClearAndAskChangesNothing()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, hasAsked);
        // An invalid variant leaves the key absent. The last comparison relies on this: reading an
        // absent key gives an invalid QVariant, equal to the row's own.
        if (stored.isValid())
            QSettings().setValue(QLatin1String(LocalNetworkAccess::askedSettingsKey), stored);

        LocalNetworkAccess access;
        QCOMPARE(access.isRequired(), false);
        QCOMPARE(access.hasAsked(), hasAsked);
        QCOMPARE(access.standing(), LocalNetworkAccess::Standing::clear);
        // Reads by property name, which fails if the property is missing or does not carry the
        // enum.
        QCOMPARE(access.property("standing").value<LocalNetworkAccess::Standing>(),
                 LocalNetworkAccess::Standing::clear);

        QSignalSpy standing(&access, &LocalNetworkAccess::standingChanged);
        QSignalSpy asked(&access, &LocalNetworkAccess::hasAskedChanged);
        access.ask();
        // invokeMethod returns false when no invokable method has that name, so a plain C++ method
        // would not pass.
        QVERIFY(QMetaObject::invokeMethod(&access, "ask")); // as the panel's button calls it
        QCOMPARE(access.standing(), LocalNetworkAccess::Standing::clear);
        QCOMPARE(access.hasAsked(), hasAsked);
        QCOMPARE(standing.count(), 0);
        QCOMPARE(asked.count(), 0);
        // Nothing was written: the setting is as it was before.
        QCOMPARE(QSettings().value(QLatin1String(LocalNetworkAccess::askedSettingsKey)), stored);
    }

    void fakeStandingIsSetByHand()
    {
        FakeLocalNetworkAccess access;
        QCOMPARE(access.standing(), LocalNetworkAccess::Standing::clear);
        QSignalSpy changed(&access, &LocalNetworkAccess::standingChanged);

        // Starting from clear, the steps give change, change, repeat, change, change. Going back
        // to clear at the end counts as a change like the others.
        const QList<LocalNetworkAccess::Standing> steps{
            LocalNetworkAccess::Standing::unexplained, LocalNetworkAccess::Standing::asking,
            LocalNetworkAccess::Standing::asking, LocalNetworkAccess::Standing::refused,
            LocalNetworkAccess::Standing::clear};
        for (auto step : steps) {
            access.setStanding(step);
            QCOMPARE(access.standing(), step);
            // Through the base type, as the pages hold it.
            QCOMPARE(static_cast<LocalNetworkAccess &>(access).standing(), step);
        }
        // The repeated `asking` publishes once.
        QCOMPARE(changed.count(), 4);
    }

    void fakeAskIsCountedAndLeavesTheStandingToTheTest()
    {
        FakeLocalNetworkAccess access;
        access.setStanding(LocalNetworkAccess::Standing::unexplained);
        QSignalSpy asked(&access, &FakeLocalNetworkAccess::asked);
        QVERIFY(QMetaObject::invokeMethod(&access, "ask"));
        QCOMPARE(asked.count(), 1);
        QCOMPARE(access.askCount(), 1);
        QCOMPARE(access.standing(), LocalNetworkAccess::Standing::unexplained);
    }
};

QTEST_GUILESS_MAIN(TestLocalNetworkAccess)
#include "tst_localnetworkaccess.moc"
