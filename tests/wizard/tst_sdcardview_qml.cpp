// Runs the Qt Quick tests of the SD card page on the real wizard view, with real peers: card
// folders made from the fixtures, announced by a stand-in UDisks2 service on the test's own bus
// (which stands for the system bus here: system-bus.sh), the hub installer's digest taken from a local HTTPS
// server, the app's key made by ssh-keygen in a private data folder. `cardLab` lets a test put
// cards in and take them out, read what was written and save screenshots.

#include "cardkinds.h"
#include "design/typeface.h"
#include "inertfirstbootpages.h"
#include "fakeudisks.h"
#include "httpsserver.h"
#include "install/knownpis.h"
#include "install/sourcehosting.h"
#include "provisioning/sdpreparedcard.h"
#include "wizard/wizardservices.h"
#include "focusring.h"
#include "qmlwarnings.h"
#include "screenshot.h"

#include <QFile>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

#include <map>

Q_IMPORT_QML_PLUGIN(Corvel_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Corvel_InstallPlugin)
Q_IMPORT_QML_PLUGIN(Corvel_HubPagePlugin)
Q_IMPORT_QML_PLUGIN(Corvel_WizardPlugin)

class CardLab : public QObject
{
    Q_OBJECT

public:
    bool start(QString *error)
    {
        if (!m_fake.start(error))
            return false;
        if (!m_server.start(error))
            return false;
        m_server.setRoute(QStringLiteral("/"), {200, {}, {}, false});
        qputenv("CORVEL_SOURCE_WEB_URL", m_server.url(QString()).toEncoded());
        qputenv("CORVEL_SOURCE_RAW_URL", m_server.url(QString()).toEncoded());
        qputenv("CORVEL_SOURCE_CA_FILE", m_server.caFile().toUtf8());
        m_server.setRoute(SourceHosting::current().installerURL().path(),
                          {200, QByteArrayLiteral("#!/bin/sh\necho installing\n"), {}, false});
        return true;
    }
    // Stops the HTTPS server while the application still runs: stopped only by the destructor,
    // after the application is gone, its worker was never deleted (LeakSanitizer reports it).
    void stop() { m_server.stop(); }

    // A card of `kind` (see cardkinds.h) as the partition device + "1" of a removable disk.
    Q_INVOKABLE void insert(const QString &kind, const QString &device, const QString &label)
    {
        auto &card = m_cards[device];
        card = makeCard(kind);
        const QString drive = QStringLiteral("drives/reader_") + device;
        const QString disk = QStringLiteral("block_devices/") + device;
        m_fake.add(drive, FakeUDisks::drive(true, true, true));
        m_fake.add(disk, FakeUDisks::disk(device, 32'000'000'000, drive));
        m_fake.add(disk + QLatin1Char('1'),
                   FakeUDisks::partition(device + QLatin1Char('1'), disk, drive, card.path, label, "4A1B-" + device.toUpper()));
    }
    Q_INVOKABLE void remove(const QString &device)
    {
        m_fake.remove(QStringLiteral("block_devices/") + device + QLatin1Char('1'));
        m_fake.remove(QStringLiteral("block_devices/") + device);
        m_fake.remove(QStringLiteral("drives/reader_") + device);
    }
    // The disk service stops (its name is given up) and starts again; the cards stay.
    Q_INVOKABLE void stopDiskService() { m_fake.withdraw(); }
    Q_INVOKABLE bool startDiskService() { return m_fake.restore(); }
    // The card stops looking like a system card (its cmdline.txt is gone).
    Q_INVOKABLE void breakCard(const QString &device)
    {
        const auto it = m_cards.find(device);
        if (it != m_cards.end())
            QFile::remove(it->second.file(QStringLiteral("cmdline.txt")));
    }
    Q_INVOKABLE QString cardFile(const QString &device, const QString &name) const
    {
        const auto it = m_cards.find(device);
        return it == m_cards.end() ? QString() : QString::fromUtf8(it->second.read(name));
    }
    Q_INVOKABLE QString pendingCard() const
    {
        QFile f(SDPreparedCard::pendingPath());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    Q_INVOKABLE void clearRecords() const
    {
        SDPreparedCard::clearPending();
        QFile::remove(KnownPis::filePath());
    }
    // The whole window (dialogs included) as a PNG (screenshot.h).
    Q_INVOKABLE bool screenshot(QQuickItem *item, const QString &name) const
    {
        return saveScreenshot(item, QStringLiteral("sdcard-") + name);
    }

private:
    FakeUDisks m_fake;
    HttpsTestServer m_server;
    std::map<QString, CardFolder> m_cards;
};

class Setup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        WizardServices::Pages pages;
        pages.firstBoot = inertFirstBootServices();
        m_services = std::make_unique<WizardServices>(WizardServices::Shared{}, pages);
        qputenv("XDG_DATA_HOME", m_home.filePath(QStringLiteral("data")).toUtf8());
        QString error;
        if (!m_lab.start(&error))
            qFatal("card lab: %s", qPrintable(error));
        registerAppFonts();
    }
    void cleanupTestCase()
    {
        m_lab.stop();
        settleInertFirstBootPages();
    }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        QmlWarnings::watch(engine);
        engine->addImportPath(QStringLiteral("qrc:/"));
        engine->rootContext()->setContextProperty(QStringLiteral("cardLab"), &m_lab);
        engine->rootContext()->setContextProperty(QStringLiteral("focusRings"), &m_focusRings);
        engine->rootContext()->setContextProperty(QStringLiteral("wizardServices"), m_services.get());
    }

private:
    FocusRingProbe m_focusRings;
    std::unique_ptr<WizardServices> m_services;
    QTemporaryDir m_home;
    CardLab m_lab;
};

CORVEL_QUICK_TEST_MAIN_WITH_SETUP(sdcardview, Setup)

#include "tst_sdcardview_qml.moc"
