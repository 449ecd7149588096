// Runs the Qt Quick tests of the wizard's views against a private data folder; `Records` lets a
// test write the pending records with their own save functions and see whether they are there.

#include "piinstalltesting.h"
#include "qmlwarnings.h"

#include "design/typeface.h"
#include "inertfirstbootpages.h"
#include "install/pendingpiinstall.h"
#include "provisioning/sdpreparedcard.h"

#include <QFile>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

Q_IMPORT_QML_PLUGIN(Corvel_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Corvel_InstallPlugin)
Q_IMPORT_QML_PLUGIN(Corvel_WizardPlugin)

class Records : public QObject
{
    Q_OBJECT

public:
    Q_INVOKABLE void savePendingInstall(int secondsAgo, const QString &board)
    {
        PendingPiInstall p;
        p.host = QStringLiteral("10.0.0.7");
        p.user = QStringLiteral("pi");
        if (!board.isEmpty())
            p.board = board;
        p.installID = QStringLiteral("install-1");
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
        useInertFirstBootPages();
        qputenv("XDG_DATA_HOME", m_home.filePath(QStringLiteral("data")).toUtf8());
        registerAppFonts();
        PiInstallModel::setServicesForNewPages(offlinePiInstallServices);
    }
    void cleanupTestCase() { settleInertFirstBootPages(); }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        QmlWarnings::watch(engine);
        engine->addImportPath(QStringLiteral("qrc:/"));
        engine->rootContext()->setContextProperty(QStringLiteral("records"), &m_records);
    }

private:
    QTemporaryDir m_home;
    Records m_records;
};

CORVEL_QUICK_TEST_MAIN_WITH_SETUP(wizard, Setup)

#include "tst_wizard_qml.moc"
