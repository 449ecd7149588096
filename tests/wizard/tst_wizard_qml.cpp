// Runs the Qt Quick tests of the wizard's views against a private data folder, over two sets of
// services that reach no network (`wizardServices`, `otherWizardServices`); `Records` lets a
// test write the pending records with their own save functions and see whether they are there.

#include "piinstalltesting.h"
#include "qmlwarnings.h"

#include "design/typeface.h"
#include "inertfirstbootpages.h"
#include "install/knownpis.h"
#include "install/pendingpiinstall.h"
#include "provisioning/sdpreparedcard.h"
#include "wizard/wizardservices.h"

#include <QFile>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

// Prepares the QML engine that the wizard's Qt Quick tests run in. Setup first points the data
// folder at a temporary directory and builds two service sets that differ only in the user of
// their remembered Pi, then publishes both, with the record writer, as context properties.
// applicationAvailable() has to run before qmlEngineAvailable(), because the second hands out the
// pointers that the first one fills.
Q_IMPORT_QML_PLUGIN(Corvel_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Corvel_InstallPlugin)
Q_IMPORT_QML_PLUGIN(Corvel_HubPagePlugin)
Q_IMPORT_QML_PLUGIN(Corvel_WizardPlugin)

class Records : public QObject
{
    Q_OBJECT

public:
    // An empty `board` leaves the field at its default instead of assigning an empty string, so a
    // test can cover a record that names no board.
    Q_INVOKABLE void savePendingInstall(int secondsAgo, const QString &board)
    {
        PendingPiInstall p;
        p.host = QStringLiteral("10.0.0.7");
        p.user = QStringLiteral("pi");
        if (!board.isEmpty())
            p.board = board;
        p.installID = QStringLiteral("install-1");
        // The sign is turned here: 3600 gives a start one hour in the past, and a negative
        // argument would put it in the future.
        p.startedAt = QDateTime::currentDateTimeUtc().addSecs(-secondsAgo);
        p.save();
    }
    Q_INVOKABLE void savePendingCard(int secondsAgo)
    {
        SDPreparedCard c;
        c.wholeDiskBSDName = QStringLiteral("sdb");
        c.volumeBSDName = QStringLiteral("sdb1");
        c.volumeName = QStringLiteral("bootfs");
        c.preparedAt = QDateTime::currentDateTimeUtc().addSecs(-secondsAgo);
        c.savePending();
    }
    Q_INVOKABLE void clear()
    {
        PendingPiInstall::clear();
        SDPreparedCard::clearPending();
    }
    Q_INVOKABLE bool pendingInstallExists() const { return QFile::exists(PendingPiInstall::filePath()); }
    Q_INVOKABLE bool pendingCardExists() const { return QFile::exists(SDPreparedCard::pendingPath()); }
};

class Setup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        // Set before the services are built or a record is saved, so that the pending records land
        // in the temporary folder and not among the data of whoever runs the tests.
        qputenv("XDG_DATA_HOME", m_home.filePath(QStringLiteral("data")).toUtf8());
        registerAppFonts();
        m_services = makeServices(QStringLiteral("ada"));
        m_otherServices = makeServices(QStringLiteral("bea"));
    }
    void cleanupTestCase() { settleInertFirstBootPages(); }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        QmlWarnings::watch(engine);
        engine->addImportPath(QStringLiteral("qrc:/"));
        engine->rootContext()->setContextProperty(QStringLiteral("records"), &m_records);
        // The context keeps a bare pointer. Ownership stays with the unique_ptr, so Setup has to
        // outlive the QML that uses it.
        engine->rootContext()->setContextProperty(QStringLiteral("wizardServices"), m_services.get());
        engine->rootContext()->setContextProperty(QStringLiteral("otherWizardServices"), m_otherServices.get());
    }

private:
    // Pages that reach no network, whose SSH install page remembers one Pi signed in to as `user`.
    static std::unique_ptr<WizardServices> makeServices(const QString &user)
    {
        WizardServices::Pages pages;
        pages.piInstall = offlinePiInstallServices();
        // `user` is captured by value because the function is stored in the pages and can be
        // called after makeServices() has returned.
        pages.piInstall.knownPis = [user] {
            KnownPi pi;
            pi.host = QStringLiteral("10.0.0.9");
            pi.user = user;
            return QList<KnownPi>{pi};
        };
        pages.firstBoot = inertFirstBootServices();
        return std::make_unique<WizardServices>(WizardServices::Shared{}, pages);
    }

    // Declared first and so destroyed last: the folder is removed only once both service sets are
    // gone.
    QTemporaryDir m_home;
    Records m_records;
    std::unique_ptr<WizardServices> m_services;
    std::unique_ptr<WizardServices> m_otherServices;
};

CORVEL_QUICK_TEST_MAIN_WITH_SETUP(wizard, Setup)

#include "tst_wizard_qml.moc"
