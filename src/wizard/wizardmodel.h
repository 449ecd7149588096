#pragma once

// WizardModel: the stage machine of the set-up wizard.
//
// The wizard holds one stage at a time; the page of that stage reports its outcome through the
// stage's StageCallbacks, and the wizard alone picks the next stage. Every transition makes a
// new StageCallbacks object for the new stage; the page built for a stage keeps the object it
// was given at its creation. A callback of an object whose stage has since been replaced changes
// nothing, so work that a page started and that ends after the user went Back (a launch, a
// claim) never pulls the wizard out of the page now shown. A callback that its stage's page does
// not have (a claim from the target picker's Back, say) changes nothing either.
//
// "Open" on a saved hub, and on the done page, is reported as openHubRequested with the hub's
// id; the shell opens that hub's page, which ends the wizard.
//
// A fresh model starts at the target picker; the shell builds a new one each time "Set up a hub"
// is shown, and the done and first-boot pages start over when it is chosen again
// (setUpHubChosenAgain).

#include "records/hubs.h"
#include "wizard/wizardstage.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class WizardModel;

// The callbacks of the page of one stage. Methods that the stage's page does not have, and all
// methods once the stage is no longer current, do nothing.
class StageCallbacks : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by WizardModel for each stage")
    Q_PROPERTY(bool isCurrent READ isCurrent NOTIFY isCurrentChanged)
    Q_PROPERTY(WizardStage stage READ stage CONSTANT)

public:
    WizardStage stage() const { return m_stage; }
    bool isCurrent() const;

    // Every page but the picker: back to the target picker. The done page's restart too.
    Q_INVOKABLE void back();
    Q_INVOKABLE void restart() { back(); }

    // Target picker.
    Q_INVOKABLE void pickPi();
    Q_INVOKABLE void pickSDCard();
    void claimDiscovered(const DiscoveredHub &hub);
    void resumeFirstBoot(const SDPreparedCard &card);
    void resumePiInstall(const PendingPiInstall &install);
    // Target picker and SSH install page: a saved hub to open, by its id.
    Q_INVOKABLE void openSavedHub(const QString &hubID);

    // SSH install page: the install finished at `host` (with the pairing code it read, if any),
    // or a Pi in its list already runs an unowned hub at `host`.
    void installed(const QString &host, const std::optional<QString> &pairingCode);
    Q_INVOKABLE void claimExisting(const QString &host);

    // SD card page: a card was prepared or carried on.
    void prepared(const SDPreparedCard &card);

    // First-boot page: the Pi's hub answers.
    void firstBootClaim(const QString &host, int port, const std::optional<QString> &pairingCode);

    // Claim page: the hub was claimed and saved; `notice` is the store's sentence when the hub
    // could not be written to "hubs.json" (empty when it was).
    void claimed(const KnownHub &hub, const QString &notice = {});

    // Done page: open the claimed hub.
    Q_INVOKABLE void openHub();

signals:
    void isCurrentChanged();

private:
    friend class WizardModel;
    StageCallbacks(WizardModel *wizard, quint64 ticket, WizardStage stage);
    bool accepts(WizardStageKind::Kind kind) const;

    QPointer<WizardModel> m_wizard;
    quint64 m_ticket;
    WizardStage m_stage;
};

class WizardModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(WizardStage stage READ stage NOTIFY stageChanged)
    Q_PROPERTY(int stageKind READ stageKind NOTIFY stageChanged)
    Q_PROPERTY(StageCallbacks *callbacks READ callbacks NOTIFY stageChanged)

public:
    explicit WizardModel(QObject *parent = nullptr);

    const WizardStage &stage() const { return m_stage; }
    int stageKind() const { return m_stage.kind; }
    // The callbacks of the current stage; hand them to its page when the page is built.
    StageCallbacks *callbacks() const { return m_callbacks; }

    // "Set up a hub" chosen again in the sidebar while this wizard shows. After a finished
    // set-up (the done page) a new one starts at the target picker, as from any other
    // destination, and so it does from the first-boot page, whose card the picker offers to
    // resume; any other set-up under way is kept as it is.
    Q_INVOKABLE void setUpHubChosenAgain();

signals:
    void stageChanged();
    void openHubRequested(const QString &hubID);

private:
    friend class StageCallbacks;
    void setStage(WizardStage stage);

    WizardStage m_stage;
    quint64 m_ticket = 0;
    StageCallbacks *m_callbacks = nullptr;
};
