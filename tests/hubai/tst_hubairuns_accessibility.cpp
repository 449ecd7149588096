// The AI tab's run log as a screen reader reads it over AT-SPI, in the real HubDetailView over
// the hub simulator with a real hub store (its token in a private keyring): the runs listed, then
// the newest run's steps and requests open. Runs under tests/support/accessibility/with-atspi.sh
// --keyring in an X server.
#include "design/typeface.h"
#include "hubai/hubairunscardmodel.h"
#include "hubpage/hubpagemodel.h"
#include "accessibilitywalk.h"
#include "hubsim.h"
#include "hubstorerig.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

// Builds the hub page in a window, backed by a simulated hub and a store that holds a token for
// it, and runs the accessibility check twice: once when the AI runs card has its rows, and once
// after two of its sections have been opened. The page gets its session, store and hub ID before
// its bindings are first evaluated. From there the test drives it through its models and waits on
// their state. The plugins imported here are static and must be linked in for the component's
// imports to resolve.
Q_IMPORT_QML_PLUGIN(Corvel_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Corvel_HubPagePlugin)
Q_IMPORT_QML_PLUGIN(Corvel_HubTabsPlugin)
Q_IMPORT_QML_PLUGIN(Corvel_HubAiPlugin)

using namespace Qt::StringLiterals;

class TestHubAIRunsAccessibility : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // With this variable set Qt keeps its AT-SPI bridge on even when the desktop reports no
        // assistive technology. Unset reads as 0 and stops the run here.
        QVERIFY2(qEnvironmentVariableIntValue("QT_LINUX_ACCESSIBILITY_ALWAYS_ON") == 1,
                 "run under tests/support/accessibility/with-atspi.sh");
        // The style must be chosen before the first Qt Quick Controls type is loaded.
        QQuickStyle::setStyle(u"Basic"_s);
        registerAppFonts();
        m_engine.addImportPath(u"qrc:/"_s);
    }

    void runLog()
    {
        const QString hubID = u"hub-a11y-runs"_s;
        HubStoreRig rig;
        auto sim = startSimulatedHub(hubID);
        QVERIFY(sim);
        QVERIFY(rig.save(claimedMapleHouse(hubID, sim->port()), u"sim-token-owner"_s));
        // Removes the keyring entry on each way out, including the early return of a failed
        // QVERIFY.
        const auto forget = qScopeGuard([&] { awaitTask(TokenStore().remove(hubID)); });

        QQmlComponent component(&m_engine);
        component.setData(R"(
            import Corvel.Design
            import Corvel.HubPage
            import QtQuick
            Window {
                width: 1000
                height: 900
                title: "Maple House"
                color: CorvelPalette.panel
                HubDetailView { objectName: "hubPage"; anchors.fill: parent }
            })",
                          QUrl(u"qrc:/hubairuns-accessibility.qml"_s));
        // beginCreate only builds the objects. Bindings and completion handlers wait for
        // completeCreate, so they first run with the properties set below.
        std::unique_ptr<QObject> created(component.beginCreate(m_engine.rootContext()));
        auto *window = qobject_cast<QQuickWindow *>(created.get());
        QVERIFY2(window, qPrintable(component.errorString()));
        auto *view = window->findChild<QQuickItem *>(u"hubPage"_s);
        QVERIFY(view);
        view->setProperty("sessions", QVariant::fromValue(rig.sessions.get()));
        view->setProperty("hubStore", QVariant::fromValue<QObject *>(rig.store.get()));
        view->setProperty("hubID", hubID);
        component.completeCreate();
        // Locals go in reverse order: the window first, then the token, then the simulator and the
        // rig.
        const auto close = qScopeGuard([&] { created.reset(); });
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));

        auto *page = view->property("model").value<HubPageModel *>();
        QVERIFY(page);
        QTRY_VERIFY_WITH_TIMEOUT(!page->isBusy() && !page->isReloading(), 15000);
        page->setTab(HubTab::Ai);
        QQuickItem *cardItem = nullptr;
        // The assignment inside the condition keeps the latest lookup, so cardItem is set once the
        // wait has passed.
        QTRY_VERIFY_WITH_TIMEOUT((cardItem = view->findChild<QQuickItem *>(u"aiRunsCard"_s)), 15000);
        auto *runs = cardItem->property("runs").value<HubAIRunsCardModel *>();
        QVERIFY(runs);
        QTRY_COMPARE_WITH_TIMEOUT(runs->rows()->count(), 5, 15000);
        CORVEL_VERIFY_ACCESSIBLE(window);

        // The newest run's steps and requests open.
        QList<QQuickItem *> headers;
        const std::function<void(QQuickItem *)> collect = [&](QQuickItem *item) {
            // isVisible() also takes the parents into account, so a disclosure inside a hidden
            // item is skipped.
            if ((item->objectName() == u"stepsDisclosure" || item->objectName() == u"requestsDisclosure") && item->isVisible())
                headers.append(item->findChild<QQuickItem *>(u"header"_s));
            for (QQuickItem *child : item->childItems())
                collect(child);
        };
        collect(cardItem);
        QVERIFY(headers.size() >= 2);
        QVERIFY(QMetaObject::invokeMethod(headers.at(0), "clicked"));
        QVERIFY(QMetaObject::invokeMethod(headers.at(1), "clicked"));
        // Holds the second check back until the run's request text is there as lines.
        QTRY_COMPARE_WITH_TIMEOUT(runs->roundsState(u"run-0005"_s), int(HubAIRunsCardModel::Lines), 10000);
        QTest::qWait(400);
        CORVEL_VERIFY_ACCESSIBLE(window);
    }

private:
    QQmlEngine m_engine;
};

QTEST_MAIN(TestHubAIRunsAccessibility)
#include "tst_hubairuns_accessibility.moc"
