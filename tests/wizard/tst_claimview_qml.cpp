// Runs the Qt Quick tests of the claim and done pages in the real wizard view, in a real X
// server: the hub simulator (unclaimed, real HTTP) on its own loopback address, the shell's hub
// store over a private folder with its tokens in a private keyring (with-keyring.sh), and the
// SSH side of the lookup scripted. `claimLab` moves the wizard to the claim or done stage the way
// the pages before them do, scripts the Pi, and saves screenshots.

#include "connection/hubstore.h"
#include "connection/tokenstore.h"
#include "coroutines.h"
#include "design/typeface.h"
#include "hubsim.h"
#include "focusring.h"
#include "qmlwarnings.h"
#include "screenshot.h"
#include "wizard/claimhubmodel.h"
#include "wizard/wizardmodel.h"
#include "wizard/wizardservices.h"

#include <QJsonDocument>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

#include <QCoroSignal>

#include <memory>

Q_IMPORT_QML_PLUGIN(Corvel_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Corvel_HubPagePlugin)
Q_IMPORT_QML_PLUGIN(Corvel_WizardPlugin)

using namespace Qt::StringLiterals;

namespace {
// Apart from the other wizard tests and from the run in the other appearance, which may run
// alongside.
QString hubAddress()
{
    return testRunsDark() ? u"127.25.3.2"_s : u"127.25.3.1"_s;
}
constexpr quint16 kPort = 8420;
const QString kCode = u"48291357"_s;
} // namespace

class ClaimLab : public QObject
{
    Q_OBJECT
    // The pages' services over the lab's store (a new one with each store).
    Q_PROPERTY(WizardServices *services READ services NOTIFY storeChanged)
    Q_PROPERTY(QString hubHost READ hubHost CONSTANT)
    Q_PROPERTY(QString code READ code CONSTANT)

public:
    WizardServices *services() const { return m_services.get(); }
    QString hubHost() const { return hubAddress(); }
    QString code() const { return kCode; }

    // A fresh unclaimed hub at hubHost and an empty store.
    Q_INVOKABLE bool reset()
    {
        m_sim.reset();
        m_services.reset();
        m_store.reset();
        m_dir = std::make_unique<QTemporaryDir>();
        m_store = std::make_unique<HubStore>(m_dir->path(), TokenStore());
        m_services = std::make_unique<WizardServices>(WizardServices::Shared{m_store.get(), nullptr, nullptr});
        m_sim = std::make_unique<HubSim>();
        QJsonObject info = m_sim->hubInfo();
        info.insert(u"claimed"_s, false);
        m_sim->setHubInfo(info);
        m_sim->state().insert(u"pairingCode"_s, kCode);
        emit released();
        emit storeChanged();
        return m_sim->start(QHostAddress(hubAddress()), kPort);
    }
    // The hub stops answering (connections are refused).
    Q_INVOKABLE void stopHub() { m_sim.reset(); }
    Q_INVOKABLE void setWiFi(const QString &capabilityJson)
    {
        QJsonObject info = m_sim->hubInfo();
        info.remove(u"wifiNetworks"_s);
        if (!capabilityJson.isEmpty())
            info.insert(u"wifiNetworks"_s, QJsonDocument::fromJson(capabilityJson.toUtf8()).object());
        m_sim->setHubInfo(info);
    }
    Q_INVOKABLE int pairRequests() const { return int(m_sim ? m_sim->requestsTo("POST", u"api/v1/pair"_s).size() : 0); }
    Q_INVOKABLE int savedHubs() const { return m_store->count(); }
    Q_INVOKABLE QString savedHubID() const { return m_store->count() ? m_store->hubs().first().hubID : QString(); }
    Q_INVOKABLE QString hubID() const { return m_sim->hubId(); }

    // The claim stage as the page before it hands it over: "ssh" (the install page), "card" (the
    // first-boot page) or "" (a hub announced on the network).
    Q_INVOKABLE void toClaim(QObject *wizardObject, const QString &host, const QString &code, const QString &journey)
    {
        auto *wizard = qobject_cast<WizardModel *>(wizardObject);
        const std::optional<QString> prefilled = code.isEmpty() ? std::nullopt : std::optional<QString>(code);
        if (journey == u"ssh"_s) {
            wizard->callbacks()->pickPi();
            wizard->callbacks()->installed(host, prefilled);
        } else if (journey == u"card"_s) {
            wizard->callbacks()->pickSDCard();
            wizard->callbacks()->prepared(SDPreparedCard());
            wizard->callbacks()->firstBootClaim(host, kPort, prefilled);
        } else {
            DiscoveredHub found;
            found.serviceName = u"Hub"_s;
            found.host = host;
            found.port = kPort;
            wizard->callbacks()->claimDiscovered(found);
        }
    }

    // The done stage for the simulator's hub, saved in the store or not, with the store's notice.
    Q_INVOKABLE bool toDone(QObject *wizardObject, const QString &host, const QString &journey, bool saved,
                            const QString &notice)
    {
        auto *wizard = qobject_cast<WizardModel *>(wizardObject);
        // Through a claim page for this computer's own address, which looks nothing up.
        toClaim(wizard, u"127.0.0.1"_s, QString(), journey);
        KnownHub hub;
        hub.hubID = m_sim->hubId();
        hub.name = u"Maple House"_s;
        hub.host = host;
        hub.port = kPort;
        hub.memberName = u"Ann"_s;
        hub.createdAt = QDateTime::currentDateTimeUtc();
        if (saved) {
            m_sim->addToken(u"done-page-token"_s);
            if (!awaitTask(m_store->add(hub, u"done-page-token"_s)).added)
                return false;
        }
        wizard->callbacks()->claimed(hub, notice);
        return true;
    }

    // Scripts the Pi's side of the page's lookup and claim: "handOver" (it can claim by itself),
    // "readCode" (its code can be read), "nothing" (neither, with a sentence), "hold" (every
    // answer waits for release()). Then starts the lookup afresh.
    Q_INVOKABLE void scriptPi(QObject *modelObject, const QString &mode)
    {
        auto *model = qobject_cast<ClaimHubModel *>(modelObject);
        ClaimHubServices services;
        QPointer<ClaimLab> lab(this);
        const bool hold = mode == u"hold"_s;
        services.claim = [lab, mode, hold](QString host, QString, QString, bool checkOnly, std::optional<QString> id,
                                           QPointer<QObject>) -> QCoro::Task<HubClaimer::Outcome> {
            if (hold && lab)
                co_await qCoro(lab.data(), &ClaimLab::released);
            HubClaimer::Outcome o;
            o.canClaim = mode == u"handOver"_s;
            if (!checkOnly && o.canClaim) {
                o.token = u"ssh-token"_s;
                o.hubID = id;
                o.host = host;
            }
            co_return o;
        };
        services.readCode = [lab, mode, hold](QString host, std::optional<QString>,
                                              QPointer<QObject>) -> QCoro::Task<PairingCodeReader::Outcome> {
            if (hold && lab)
                co_await qCoro(lab.data(), &ClaimLab::released);
            PairingCodeReader::Outcome o;
            if (mode == u"readCode"_s) {
                o.code = kCode;
                o.host = host;
            } else {
                o.problem = u"Corvel couldn't sign in to the Pi to read the code."_s;
            }
            co_return o;
        };
        services.forgetHostKeys = [](QStringList) -> QCoro::Task<void> { co_return; };
        services.savedPiHosts = [] { return QStringList(); };
        model->setServices(services);
        model->lookUpPairingCode();
    }
    Q_INVOKABLE void release() { emit released(); }

    Q_INVOKABLE bool screenshot(QQuickItem *item, const QString &name) const
    {
        return saveScreenshot(item, u"claim-"_s + name);
    }

signals:
    void released();
    void storeChanged();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<HubSim> m_sim;
    std::unique_ptr<HubStore> m_store;
    std::unique_ptr<WizardServices> m_services;
};

class Setup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        qputenv("XDG_DATA_HOME", m_home.filePath(u"data"_s).toUtf8());
        registerAppFonts();
    }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        QmlWarnings::watch(engine);
        engine->addImportPath(u"qrc:/"_s);
        engine->rootContext()->setContextProperty(u"claimLab"_s, &m_lab);
        engine->rootContext()->setContextProperty(QStringLiteral("focusRings"), &m_focusRings);
    }
    void cleanupTestCase() { m_lab.stopHub(); }

private:
    FocusRingProbe m_focusRings;
    QTemporaryDir m_home;
    ClaimLab m_lab;
};

CORVEL_QUICK_TEST_MAIN_WITH_SETUP(claimview, Setup)

#include "tst_claimview_qml.moc"
