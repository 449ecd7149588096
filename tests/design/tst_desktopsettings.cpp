/*
 * Checks how the desktop settings choose between dark and light, and whether motion is reduced,
 * from an override, the desktop portal or the palette. A fake portal sits on its own bus
 * connection, so reads and change signals cross the session bus as they would from another
 * process. The usual order is to take a service name, fill in the fake's values, construct the
 * settings from options and await ready() before checking; later changes arrive as signals. The
 * fake and its connection last for the whole run, while its values and service name are cleared
 * after each test.
 */
#include "design/desktopsettings.h"
#include "coroutines.h"
#include "design/motion.h"
#include "design/palette.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QtTest>

#include <qcoro/qcorotask.h>

// Runs on a private session bus (dbus-run-session). A stand-in for the desktop portal's settings
// interface answers Read the way the real one does (a value wrapped twice in variants) and emits
// SettingChanged on demand.
class FakePortalSettings : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    // A key that is absent here is answered with a NotFound error, so a test sets only the
    // settings it cares about.
    QHash<QString, QVariant> values; // "group/key" -> value

public slots:
    // The slot's name is the D-Bus method name, so its capital letter matters.
    QDBusVariant Read(const QString &group, const QString &key)
    {
        const auto it = values.constFind(group + QLatin1Char('/') + key);
        if (it == values.constEnd()) {
            // Once an error reply is sent, QtDBus ignores the slot's return value; the empty
            // variant below only satisfies the signature.
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                           QStringLiteral("Requested setting not found"));
            return {};
        }
        // The return type is one variant layer and the inner QDBusVariant the second: a stored 1u
        // travels as variant(variant(uint32 1)), and the reader has to unwrap both.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(*it)));
    }
};

class TestDesktopSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void portalDecidesTheAppearance_data();
    void portalDecidesTheAppearance();
    void followsTheDesktopLive();
    void overrideWinsOverThePortal();
    void unreadableOverrideIsIgnored();
    void noPreferenceFallsBackToThePalette();
    void withoutAPortalThePaletteDecides();
    void reduceMotionFromTheDesktop();
    void reduceMotionOverride();

private:
    DesktopSettings::Options portalOptions() const;
    void emitChange(const QString &group, const QString &key, const QVariant &value);

    // QDBusConnection has no default constructor, so this starts as an unconnected placeholder
    // until initTestCase() assigns the real connection.
    QDBusConnection m_portalBus{QString()};
    FakePortalSettings m_portal;
    QString m_service;
    // Not reset by cleanup(), because a reused number would bring back an earlier test's service
    // name.
    int m_serial = 0;
};

void TestDesktopSettings::initTestCase()
{
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "needs a private session bus");
    // A named connection separate from sessionBus(), which the settings use, gives the fake a bus
    // identity of its own.
    m_portalBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-portal"));
    QVERIFY(m_portalBus.isConnected());
    QVERIFY(m_portalBus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &m_portal,
                                       QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
}

// QtTest calls this after each test, failed ones included, so a service name left by an early
// return is still released. The exported object stays registered; without a name, the next test's
// settings cannot reach it by an old one.
void TestDesktopSettings::cleanup()
{
    m_portal.values.clear();
    if (!m_service.isEmpty())
        m_portalBus.unregisterService(m_service);
    m_service.clear();
}

// Copies m_service as it is now, so START_PORTAL() has to come first. The palette answers light by
// default, which means a dark result in a test that keeps this default must come from elsewhere.
DesktopSettings::Options TestDesktopSettings::portalOptions() const
{
    DesktopSettings::Options o;
    o.bus = QDBusConnection::sessionBus();
    o.portalService = m_service;
    o.portalTimeoutMs = 1000;
    o.paletteLooksDark = [] { return false; };
    return o;
}

void TestDesktopSettings::emitChange(const QString &group, const QString &key, const QVariant &value)
{
    // Sent from the connection that owns the service name, so the signal's sender is the portal
    // itself. The value is wrapped in one variant here, not two as in Read.
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                     QStringLiteral("org.freedesktop.portal.Settings"),
                                                     QStringLiteral("SettingChanged"));
    signal << group << key << QVariant::fromValue(QDBusVariant(value));
    // A failure here marks the test as failed but returns only from this helper; the calling test
    // runs on.
    QVERIFY(m_portalBus.send(signal));
}

// Each test owns a fresh service name, so no subscription of an earlier test sees its signals.
#define START_PORTAL()                                                                         \
    do {                                                                                       \
        m_service = QStringLiteral("org.corvel.test.Portal%1").arg(++m_serial);                \
        QVERIFY(m_portalBus.registerService(m_service));                                       \
    } while (false)

void TestDesktopSettings::portalDecidesTheAppearance_data()
{
    // The column type has to match the QFETCH type exactly, and uint is also the type that goes
    // over the bus.
    QTest::addColumn<uint>("scheme");
    QTest::addColumn<bool>("dark");
    QTest::newRow("prefers dark") << 1u << true;
    QTest::newRow("prefers light") << 2u << false;
}

void TestDesktopSettings::portalDecidesTheAppearance()
{
    QFETCH(uint, scheme);
    QFETCH(bool, dark);
    // START_PORTAL() is a macro so that a failed QVERIFY inside it leaves the test itself. Values
    // may be filled in afterwards, since nothing reads them until the settings exist.
    START_PORTAL();
    m_portal.values[QStringLiteral("org.freedesktop.appearance/color-scheme")] = scheme;
    auto options = portalOptions();
    options.paletteLooksDark = [dark] { return !dark; }; // the portal must win over the palette
    DesktopSettings settings(options);
    awaitTask(settings.ready());
    QCOMPARE(settings.isDark(), dark);
    QCOMPARE(settings.appearanceSource(), DesktopSettings::Source::Portal);
}

void TestDesktopSettings::followsTheDesktopLive()
{
    START_PORTAL();
    m_portal.values[QStringLiteral("org.freedesktop.appearance/color-scheme")] = 2u;
    DesktopSettings settings(portalOptions());
    Palette palette(&settings);
    awaitTask(settings.ready());
    QCOMPARE(palette.card(), Palette::valueFor(u"card", false));

    // Created after ready(), so changes caused by the first read do not add to the count checked
    // at the end.
    QSignalSpy changed(&palette, &Palette::changed);
    emitChange(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 1u);
    QVERIFY(changed.wait(2000));
    QVERIFY(palette.isDark());
    QCOMPARE(palette.card(), Palette::valueFor(u"card", true));
    QCOMPARE(palette.card().name(), QStringLiteral("#222220"));

    // Unrelated settings change nothing.
    emitChange(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("accent-color"), 3u);
    // Signals from one connection arrive in order, so the accent colour is handled before this
    // one. Had it counted as a change, the wait could end while the palette was still dark, and
    // the total would be 3 instead of 2 (to dark, then to light).
    emitChange(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 2u);
    QVERIFY(changed.wait(2000));
    QVERIFY(!palette.isDark());
    QCOMPARE(palette.card().name(), QStringLiteral("#f5f6f8"));
    QCOMPARE(changed.count(), 2);
}

void TestDesktopSettings::overrideWinsOverThePortal()
{
    START_PORTAL();
    m_portal.values[QStringLiteral("org.freedesktop.appearance/color-scheme")] = 2u;
    auto options = portalOptions();
    options.appearanceOverride = QStringLiteral("dark");
    DesktopSettings settings(options);
    awaitTask(settings.ready());
    QVERIFY(settings.isDark());
    QCOMPARE(settings.appearanceSource(), DesktopSettings::Source::Override);

    QSignalSpy changed(&settings, &DesktopSettings::darkChanged);
    QSignalSpy motion(&settings, &DesktopSettings::reduceMotionChanged);
    // 2u asks for light. If the override did not hold, isDark() would turn false and darkChanged
    // would be counted.
    emitChange(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 2u);
    // A later change on the same bus is the definite event: by the time it is heard, the
    // colour-scheme change was heard too, and ignored.
    emitChange(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"), settings.reduceMotion());
    // The value just sent is the current reduceMotion(), and enable-animations has the opposite
    // sense. If motion is not reduced, false goes out, which asks for reduced motion; either way
    // the state flips and this signal has to come.
    QVERIFY(motion.wait(2000));
    QCOMPARE(changed.count(), 0);
    QVERIFY(settings.isDark());
}

void TestDesktopSettings::unreadableOverrideIsIgnored()
{
    START_PORTAL();
    m_portal.values[QStringLiteral("org.freedesktop.appearance/color-scheme")] = 1u;
    auto options = portalOptions();
    options.appearanceOverride = QStringLiteral("sepia");
    // Must precede the constructor, which may already log the warning. QtTest also fails the test
    // if no matching message appears, so this checks that the warning is given.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("CORVEL_APPEARANCE")));
    DesktopSettings settings(options);
    awaitTask(settings.ready());
    // Dark can only be the portal's 1u here, as the default palette callback says light.
    QVERIFY(settings.isDark());
}

void TestDesktopSettings::noPreferenceFallsBackToThePalette()
{
    START_PORTAL();
    // 0u means no preference: the portal does answer, yet the source must be reported as the
    // palette.
    m_portal.values[QStringLiteral("org.freedesktop.appearance/color-scheme")] = 0u;
    auto options = portalOptions();
    options.paletteLooksDark = [] { return true; };
    DesktopSettings settings(options);
    awaitTask(settings.ready());
    QVERIFY(settings.isDark());
    QCOMPARE(settings.appearanceSource(), DesktopSettings::Source::Palette);
}

void TestDesktopSettings::withoutAPortalThePaletteDecides()
{
    // Nobody owns the service: the read fails at once and the palette's lightness decides.
    m_service = QStringLiteral("org.corvel.test.NoPortal");
    auto options = portalOptions();
    // The name was set only for portalOptions() to copy. It was never registered, so it is cleared
    // before cleanup() would try to unregister it.
    m_service.clear();
    options.paletteLooksDark = [] { return true; };
    QElapsedTimer clock;
    clock.start();
    DesktopSettings settings(options);
    QVERIFY(settings.isDark()); // answers at once, before any reply
    awaitTask(settings.ready());
    // 1000 ms is the portal timeout from portalOptions(); finishing sooner shows the read ended
    // with an error reply and did not wait the timeout out.
    QVERIFY(clock.elapsed() < 1000);
    QVERIFY(settings.isDark());
    QVERIFY(!settings.reduceMotion());
}

void TestDesktopSettings::reduceMotionFromTheDesktop()
{
    START_PORTAL();
    m_portal.values[QStringLiteral("org.gnome.desktop.interface/enable-animations")] = false;
    DesktopSettings settings(portalOptions());
    Motion motion(&settings);
    awaitTask(settings.ready());
    QVERIFY(settings.reduceMotion());
    // Reduced motion is expressed as a zero duration, not as a separate flag on the motion values.
    QCOMPARE(motion.standard().duration, 0);

    QSignalSpy changed(&motion, &Motion::changed);
    emitChange(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"), true);
    QVERIFY(changed.wait(2000));
    QVERIFY(!settings.reduceMotion());
    QVERIFY(motion.standard().duration > 0);
}

void TestDesktopSettings::reduceMotionOverride()
{
    START_PORTAL();
    // The desktop asks for reduced motion, so the "0" override has to work against it to give
    // false.
    m_portal.values[QStringLiteral("org.gnome.desktop.interface/enable-animations")] = false;
    auto options = portalOptions();
    options.reduceMotionOverride = QStringLiteral("0");
    DesktopSettings settings(options);
    awaitTask(settings.ready());
    QVERIFY(!settings.reduceMotion());

    options.reduceMotionOverride = QStringLiteral("1");
    DesktopSettings still(options);
    // Checked without awaiting ready(), so the override must already apply when the constructor
    // returns.
    QVERIFY(still.reduceMotion());
}

QTEST_MAIN(TestDesktopSettings)
#include "tst_desktopsettings.moc"
