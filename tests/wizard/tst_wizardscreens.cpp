// The wizard's screens rendered in a real X server, as users see them, for a person to look at:
// the target picker empty, with both resume cards (and the question before forgetting one), and
// with hubs found in their three states, each Tab stop showing its focus ring; the rails of both
// journeys at each step. Later pages add their states here.
#include "connection/bonjourbrowser.h"
#include "connection/hubstore.h"
#include "design/typeface.h"
#include "install/pendingpiinstall.h"
#include "platform/avahifake.h"
#include "provisioning/sdpreparedcard.h"
#include "focusring.h"
#include "qmlwarnings.h"
#include "screenshot.h"
#include "wizard/targetpickermodel.h"
#include "wizard/wizardservices.h"
#include "../shell/shellfixture.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(Corvel_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Corvel_InstallPlugin)
Q_IMPORT_QML_PLUGIN(Corvel_HubPagePlugin)
Q_IMPORT_QML_PLUGIN(Corvel_WizardPlugin)

using namespace Qt::StringLiterals;

class TestWizardScreens : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void picker_data();
    void picker();
    void rails_data();
    void rails();

private:
    std::unique_ptr<QQuickWindow> show(const QByteArray &qml);
    static void save(QQuickWindow *window, const QString &name);

    QTemporaryDir m_home;
    QQmlEngine m_engine;
};

void TestWizardScreens::initTestCase()
{
    QVERIFY(m_home.isValid());
    qputenv("XDG_DATA_HOME", m_home.filePath(u"data"_s).toUtf8());
    QQuickStyle::setStyle(u"Basic"_s);
    registerAppFonts();
    m_engine.addImportPath(u"qrc:/"_s);
    QmlWarnings::watch(&m_engine);
}

void TestWizardScreens::init()
{
    PendingPiInstall::clear();
    SDPreparedCard::clearPending();
}

// Each test's window is gone by now: no QML warning while it was built or torn down.
void TestWizardScreens::cleanup()
{
    CORVEL_VERIFY_NO_QML_WARNINGS();
}

std::unique_ptr<QQuickWindow> TestWizardScreens::show(const QByteArray &qml)
{
    QQmlComponent component(&m_engine);
    component.setData(qml, QUrl(u"qrc:/screens.qml"_s));
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(component.create()));
    if (!window) {
        qWarning() << component.errors();
        return nullptr;
    }
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        return nullptr;
    return window;
}

void TestWizardScreens::save(QQuickWindow *window, const QString &name)
{
    QVERIFY(saveScreenshot(window, u"wizard-"_s + name));
}

void TestWizardScreens::picker_data()
{
    QTest::addColumn<bool>("records");
    QTest::addColumn<bool>("hubs");
    QTest::addRow("picker-empty") << false << false;
    QTest::addRow("picker-resume") << true << false;
    QTest::addRow("picker-found") << false << true;
    QTest::addRow("picker-all") << true << true;
}

void TestWizardScreens::picker()
{
    QFETCH(bool, records);
    QFETCH(bool, hubs);
    if (records) {
        PendingPiInstall install;
        install.host = u"192.168.1.42"_s;
        install.user = u"pi"_s;
        install.board = u"Raspberry Pi 5 Model B Rev 1.0"_s;
        install.installID = u"install-1"_s;
        install.startedAt = QDateTime::currentDateTimeUtc().addSecs(-25 * 60);
        install.save();
        SDPreparedCard card;
        card.wholeDiskBSDName = u"sdb"_s;
        card.volumeBSDName = u"sdb1"_s;
        card.volumeName = u"bootfs"_s;
        card.preparedAt = QDateTime::currentDateTimeUtc().addDays(-1);
        card.savePending();
    }
    ShellFixture fixture({savedHub(u"hub-maple"_s, u"Maple House"_s)});
    fixture.browser->start();
    if (hubs) {
        fixture.source->announce({announcement(u"Maple House"_s, {"id=hub-maple", "claimed=1"}),
                                  announcement(u"Cabin"_s, {"id=hub-cabin", "claimed=1"}),
                                  announcement(u"Vantory Hub 4F2A"_s, {"id=hub-4f2a", "claimed=0"})});
        QTRY_COMPARE(fixture.browser->hubs().size(), 3);
    }

    // Handed over once the view is built, as the shell may.
    WizardServices services({fixture.store.get(), fixture.browser.get(), nullptr});
    auto window = show(R"(
        import Corvel.Design
        import Corvel.Wizard
        import QtQuick
        Window {
            width: 900
            height: 1040
            color: CorvelPalette.canvas
            WizardView { objectName: "wizard"; anchors.fill: parent }
        })");
    QVERIFY(window);
    auto *view = window->findChild<QQuickItem *>(u"wizard"_s);
    QVERIFY(view);
    view->setProperty("services", QVariant::fromValue(&services));
    auto *slot = view->property("currentPage").value<QQuickItem *>();
    QVERIFY(slot);
    QTRY_COMPARE(slot->opacity(), 1.0);
    auto *page = slot->property("page").value<QQuickItem *>();
    auto *model = page->property("model").value<TargetPickerModel *>();
    QVERIFY(model);
    QCOMPARE(model->hasPendingInstall(), records);
    QCOMPARE(model->hasPendingCard(), records);
    QTRY_COMPARE(model->found()->rowCount(), hubs ? 3 : 0);
    QTest::qWait(50); // one frame for the last changes
    save(window.get(), QString::fromLatin1(QTest::currentDataTag()));

    // From the keyboard: every stop shows its ring (the resume cards' links too).
    CORVEL_VERIFY_FOCUS_RINGS(window.get(), page);
    if (!records)
        return;
    // The question before forgetting the install: its title and two paragraphs, without a
    // warning while it opens (cleanup() checks).
    auto *resume = page->findChild<QQuickItem *>(u"installResume"_s);
    QVERIFY(resume);
    auto *link = resume->findChild<QQuickItem *>(u"discardLink"_s);
    QVERIFY(link);
    link->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(window.get(), Qt::Key_Space);
    auto *dialog = resume->findChild<QObject *>(u"discardDialog"_s);
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->property("opened").toBool());
    QCOMPARE(dialog->property("title").toString(), u"Stop watching this install?"_s);
    QVERIFY(dialog->property("destructive").toBool());
    save(window.get(), QString::fromLatin1(QTest::currentDataTag()) + u"-discard"_s);
    QTest::keyClick(window.get(), Qt::Key_Escape);
    QTRY_VERIFY(!dialog->property("visible").toBool());
    QVERIFY(model->hasPendingInstall());
}

void TestWizardScreens::rails_data()
{
    QTest::addColumn<QString>("journey");
    QTest::addRow("rails-ssh") << u"SetupJourney.Ssh"_s;
    QTest::addRow("rails-card") << u"SetupJourney.Card"_s;
}

// The journey's header once, then its rail at steps 1 to 4 and with every step done.
void TestWizardScreens::rails()
{
    QFETCH(QString, journey);
    const QByteArray qml = QStringLiteral(R"(
        import Corvel.Design
        import Corvel.Wizard
        import QtQuick
        Window {
            width: 760
            height: 720
            color: CorvelPalette.canvas
            Column {
                x: 20
                y: 24
                width: parent.width - 40
                spacing: 28
                JourneyHeader { width: parent.width; journey: %1; current: 1 }
                Repeater {
                    model: [2, 3, 4, 5]
                    JourneyRail {
                        required property int modelData
                        width: parent.width
                        journey: %1
                        current: modelData === 5 ? 1 : modelData
                        allDone: modelData === 5
                    }
                }
            }
        })").arg(journey).toUtf8();
    auto window = show(qml);
    QVERIFY(window);
    QTest::qWait(400); // the rail's state animation
    save(window.get(), QString::fromLatin1(QTest::currentDataTag()));
}

QTEST_MAIN(TestWizardScreens)
#include "tst_wizardscreens.moc"
