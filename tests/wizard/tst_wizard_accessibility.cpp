// Every stage of the set-up wizard as a screen reader reads it over AT-SPI, in the real wizard
// view with scripted services (no Pi, no network, no card): the picker with hubs found, the SSH
// install page, the claim page (on the journey and for a hub found on the network), the done
// page, the SD card page and the first-boot page. Each stage change puts the keyboard focus on
// the new page (its heading, or its main control), and every control Tab reaches is scrolled
// into sight. Runs under
// tests/support/accessibility/with-atspi.sh in an X server.
#include "connection/bonjourbrowser.h"
#include "connection/hubstore.h"
#include "design/typeface.h"
#include "install/pendingpiinstall.h"
#include "provisioning/sdpreparedcard.h"
#include "wizard/wizardmodel.h"
#include "wizard/wizardservices.h"
#include "wizard/wizardstage.h"
#include "../shell/shellfixture.h"
#include "accessibilitywalk.h"
#include "inertfirstbootpages.h"
#include "piinstalltesting.h"
#include "settle.h"

#include <QAccessible>
#include <QQmlComponent>
#include <QScopeGuard>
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

class TestWizardAccessibility : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase() { settleInertFirstBootPages(); }
    void everyStage();
    void formRowsNameTheirFields();

private:
    // Waits for the stage `kind` to be shown, its page faded in.
    bool showsStage(WizardStageKind::Kind kind);
    // Whether the keyboard focus is on the current page's heading or on one of its named
    // controls (a page may put it on its main action).
    bool focusIsOnPage() const;

    QTemporaryDir m_home;
    QQmlEngine m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    QQuickItem *m_view = nullptr;
    WizardModel *m_wizard = nullptr;
};

void TestWizardAccessibility::initTestCase()
{
    QVERIFY2(qEnvironmentVariableIntValue("QT_LINUX_ACCESSIBILITY_ALWAYS_ON") == 1,
             "run under tests/support/accessibility/with-atspi.sh");
    qputenv("XDG_DATA_HOME", m_home.filePath(u"data"_s).toUtf8());
    QQuickStyle::setStyle(u"Basic"_s);
    registerAppFonts();
    m_engine.addImportPath(u"qrc:/"_s);
    PendingPiInstall::clear();
    SDPreparedCard::clearPending();
}

bool TestWizardAccessibility::showsStage(WizardStageKind::Kind kind)
{
    return QTest::qWaitFor([&] {
        if (m_wizard->stageKind() != int(kind))
            return false;
        auto *slot = m_view->property("currentPage").value<QQuickItem *>();
        return slot && slot->opacity() == 1.0;
    });
}

bool TestWizardAccessibility::focusIsOnPage() const
{
    QQuickItem *focused = m_window->activeFocusItem();
    auto *slot = m_view->property("currentPage").value<QQuickItem *>();
    if (!focused || !slot || !slot->isAncestorOf(focused))
        return false;
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(focused);
    return iface && !iface->text(QAccessible::Name).isEmpty()
        && (iface->role() == QAccessible::Heading || focused->activeFocusOnTab());
}

void TestWizardAccessibility::everyStage()
{
    ShellFixture fixture({savedHub(u"hub-maple"_s, u"Maple House"_s)});
    fixture.announce({announcement(u"Maple House"_s, {"id=hub-maple", "claimed=1"}),
                      announcement(u"Vantory Hub 4F2A"_s, {"id=hub-4f2a", "claimed=0"})});
    QTRY_COMPARE(fixture.browser->hubs().size(), 2);
    // The window and its pages go before the services they use, however the test ends.
    const auto closeWindow = qScopeGuard([this] { m_window.reset(); });

    QQmlComponent component(&m_engine);
    component.setData(R"(
        import Corvel.Design
        import Corvel.Wizard
        import QtQuick
        Window {
            width: 900
            height: 520
            title: "Set up a hub"
            color: CorvelPalette.canvas
            WizardView { objectName: "wizard"; anchors.fill: parent }
        })",
                      QUrl(u"qrc:/accessibility.qml"_s));
    m_window.reset(qobject_cast<QQuickWindow *>(component.create()));
    QVERIFY2(m_window, qPrintable(component.errorString()));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_view = m_window->findChild<QQuickItem *>(u"wizard"_s);
    QVERIFY(m_view);
    WizardServices::Pages pages;
    pages.piInstall = offlinePiInstallServices();
    pages.firstBoot = inertFirstBootServices();
    // The claim page's Pi turns this computer down: the lookup's problem under the code field.
    pages.claim.claim = [](QString, QString, QString, bool, std::optional<QString>,
                           QPointer<QObject>) -> QCoro::Task<HubClaimer::Outcome> { co_return HubClaimer::Outcome{}; };
    pages.claim.readCode = [](QString, std::optional<QString>, QPointer<QObject>) -> QCoro::Task<PairingCodeReader::Outcome> {
        PairingCodeReader::Outcome o;
        o.problem = u"Corvel couldn't sign in to the Pi to read the code."_s;
        co_return o;
    };
    pages.claim.savedPiHosts = [] { return QStringList(); };
    WizardServices services({fixture.store.get(), fixture.browser.get(), nullptr}, pages);
    m_view->setProperty("services", QVariant::fromValue(&services));
    m_wizard = m_view->property("wizard").value<WizardModel *>();
    QVERIFY(m_wizard);

    QVERIFY(showsStage(WizardStageKind::ChooseTarget));
    CORVEL_VERIFY_ACCESSIBLE(m_window.get());

    m_wizard->callbacks()->pickPi();
    QVERIFY(showsStage(WizardStageKind::PiInstall));
    QTRY_VERIFY2(focusIsOnPage(), qPrintable(accessibility::describeFocus(m_window.get())));
    CORVEL_VERIFY_ACCESSIBLE(m_window.get());

    QCOMPARE(accessibility::tabOutOfSight(m_window.get()), QString());

    // A Pi whose hub does not answer yet: the lookup's problem, selectable, is read too.
    m_wizard->callbacks()->installed(u"127.77.58.9"_s, QString());
    QVERIFY(showsStage(WizardStageKind::Claim));
    QQuickItem *problem = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((problem = m_window->findChild<QQuickItem *>(u"lookupProblem"_s)) && problem->isVisible(), 15000);
    QTRY_VERIFY2(focusIsOnPage(), qPrintable(accessibility::describeFocus(m_window.get())));
    CORVEL_VERIFY_ACCESSIBLE(m_window.get());
    QCOMPARE(accessibility::tabOutOfSight(m_window.get()), QString());

    m_wizard->callbacks()->claimed(savedHub(u"hub-4f2a"_s, u"Vantory Hub 4F2A"_s));
    QVERIFY(showsStage(WizardStageKind::Done));
    QTRY_VERIFY2(focusIsOnPage(), qPrintable(accessibility::describeFocus(m_window.get())));
    CORVEL_VERIFY_ACCESSIBLE(m_window.get());
    QCOMPARE(accessibility::tabOutOfSight(m_window.get()), QString());

    m_wizard->callbacks()->restart();
    QVERIFY(showsStage(WizardStageKind::ChooseTarget));

    // The claim page off a journey, for a hub found on the network: its own header, not the panel.
    for (const DiscoveredHub &hub : fixture.browser->hubs()) {
        if (hub.id() == u"hub-4f2a"_s)
            m_wizard->callbacks()->claimDiscovered(hub);
    }
    QVERIFY(showsStage(WizardStageKind::Claim));
    QTRY_VERIFY2(focusIsOnPage(), qPrintable(accessibility::describeFocus(m_window.get())));
    CORVEL_VERIFY_ACCESSIBLE(m_window.get());
    m_wizard->callbacks()->back();
    QVERIFY(showsStage(WizardStageKind::ChooseTarget));

    m_wizard->callbacks()->pickSDCard();
    QVERIFY(showsStage(WizardStageKind::SdCard));
    QTRY_VERIFY2(focusIsOnPage(), qPrintable(accessibility::describeFocus(m_window.get())));
    CORVEL_VERIFY_ACCESSIBLE(m_window.get());
    QCOMPARE(accessibility::tabOutOfSight(m_window.get()), QString());

    SDPreparedCard card;
    card.wholeDiskBSDName = u"sdb"_s;
    card.volumeBSDName = u"sdb1"_s;
    card.volumeName = u"bootfs"_s;
    card.preparedAt = QDateTime::currentDateTimeUtc().addSecs(-120);
    m_wizard->callbacks()->prepared(card);
    QVERIFY(showsStage(WizardStageKind::SdFirstBoot));
    QTRY_VERIFY2(focusIsOnPage(), qPrintable(accessibility::describeFocus(m_window.get())));
    CORVEL_VERIFY_ACCESSIBLE(m_window.get());
    QCOMPARE(accessibility::tabOutOfSight(m_window.get()), QString());
}

// A plain and a secure field read with their FormRow's label as name, the prompt as description.
void TestWizardAccessibility::formRowsNameTheirFields()
{
    QQmlComponent component(&m_engine);
    component.setData(R"(
        import Corvel.Design
        import QtQuick
        Window {
            width: 400
            height: 300
            title: "Fields"
            color: CorvelPalette.panel
            Column {
                x: 20
                y: 20
                width: 360
                spacing: 12
                FormRow {
                    width: parent.width
                    label: "User name"
                    CorvelTextField { width: parent.width; prompt: "pi" }
                }
                FormRow {
                    width: parent.width
                    label: "Password"
                    CorvelTextField { width: parent.width; prompt: "The Pi's password"; kind: CorvelTextFieldKind.Secure }
                }
            }
        })",
                      QUrl(u"qrc:/fields.qml"_s));
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(component.create()));
    QVERIFY2(window, qPrintable(component.errorString()));
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    CORVEL_VERIFY_ACCESSIBLE(window.get());
    QString error;
    const std::optional<accessibility::Node> app = accessibility::readTree(&error);
    QVERIFY2(app, qPrintable(error));
    const accessibility::Node *node = accessibility::windowNode(*app, window.get());
    QVERIFY(node);
    QStringList fields;
    for (const accessibility::Node *n : node->all()) {
        if (n->role == u"text"_s || n->role == u"password text"_s)
            fields.append(n->role + u": "_s + n->name + u" / "_s + n->description);
    }
    QCOMPARE(fields, (QStringList{u"text: User name / pi"_s, u"password text: Password / The Pi's password"_s}));
}

QTEST_MAIN(TestWizardAccessibility)
#include "tst_wizard_accessibility.moc"
