/*
 * Moves the wizard between stages by numbering them: each stage change raises a ticket, and a
 * callbacks object works only while the ticket it was made with equals the wizard's. A page's
 * outcome enters through its callbacks object, which checks ticket and stage kind, then either has
 * the wizard build the next stage or emits a request to open a hub. Both sides keep their own copy
 * of the stage, so an outdated object still describes the stage it was made for.
 */
#include "wizard/wizardmodel.h"

StageCallbacks::StageCallbacks(WizardModel *wizard, quint64 ticket, WizardStage stage)
    : QObject(wizard)
    , m_wizard(wizard)
    , m_ticket(ticket)
    , m_stage(std::move(stage))
{
}

bool StageCallbacks::isCurrent() const
{
    // The first object holds ticket 0; after one stage change the wizard is at 1, and since the
    // count only rises, that object stays outdated even if the same kind of stage returns.
    return m_wizard && m_wizard->m_ticket == m_ticket;
}

bool StageCallbacks::accepts(WizardStageKind::Kind kind) const
{
    return isCurrent() && m_stage.kind == kind;
}

void WizardModel::setUpHubChosenAgain()
{
    // The first-boot page only watches: its card stays on record, and the picker offers it again.
    if (m_stage.kind == WizardStageKind::Done || m_stage.kind == WizardStageKind::SdFirstBoot)
        setStage(WizardStage::chooseTarget());
}

void StageCallbacks::back()
{
    // On the picker itself this does nothing; otherwise it would replace the current callbacks
    // object with no change of page.
    if (isCurrent() && m_stage.kind != WizardStageKind::ChooseTarget)
        m_wizard->setStage(WizardStage::chooseTarget());
}

void StageCallbacks::pickPi()
{
    if (accepts(WizardStageKind::ChooseTarget))
        m_wizard->setStage(WizardStage::piInstall(std::nullopt));
}

void StageCallbacks::pickSDCard()
{
    if (accepts(WizardStageKind::ChooseTarget))
        m_wizard->setStage(WizardStage::sdCard());
}

void StageCallbacks::claimDiscovered(const DiscoveredHub &hub)
{
    // A hub announced without a host gives an empty host, and one without a port gets the default
    // port.
    if (accepts(WizardStageKind::ChooseTarget))
        m_wizard->setStage(WizardStage::claim(hub.host.value_or(QString()), hub.port.value_or(WizardStage::kHubPort),
                                              std::nullopt, std::nullopt));
}

void StageCallbacks::resumeFirstBoot(const SDPreparedCard &card)
{
    if (accepts(WizardStageKind::ChooseTarget))
        m_wizard->setStage(WizardStage::sdFirstBoot(card));
}

void StageCallbacks::resumePiInstall(const PendingPiInstall &install)
{
    if (accepts(WizardStageKind::ChooseTarget))
        m_wizard->setStage(WizardStage::piInstall(install));
}

void StageCallbacks::openSavedHub(const QString &hubID)
{
    // The stage and ticket stay as they are, so this object remains current and a second call
    // emits again.
    if (accepts(WizardStageKind::ChooseTarget) || accepts(WizardStageKind::PiInstall))
        emit m_wizard->openHubRequested(hubID);
}

void StageCallbacks::installed(const QString &host, const std::optional<QString> &pairingCode)
{
    if (accepts(WizardStageKind::PiInstall))
        m_wizard->setStage(WizardStage::claim(host, WizardStage::kHubPort, pairingCode, SetupJourney::Ssh));
}

void StageCallbacks::claimExisting(const QString &host)
{
    if (accepts(WizardStageKind::PiInstall))
        m_wizard->setStage(WizardStage::claim(host, WizardStage::kHubPort, std::nullopt, std::nullopt));
}

void StageCallbacks::prepared(const SDPreparedCard &card)
{
    if (accepts(WizardStageKind::SdCard))
        m_wizard->setStage(WizardStage::sdFirstBoot(card));
}

void StageCallbacks::firstBootClaim(const QString &host, int port, const std::optional<QString> &pairingCode)
{
    if (accepts(WizardStageKind::SdFirstBoot))
        m_wizard->setStage(WizardStage::claim(host, port, pairingCode, SetupJourney::Card));
}

void StageCallbacks::claimed(const KnownHub &hub, const QString &notice)
{
    // The journey passes from the claim stage to the done stage; it is empty for a hub claimed
    // from the picker or through claimExisting.
    if (accepts(WizardStageKind::Claim))
        m_wizard->setStage(WizardStage::done(hub.name, hub.hubID, hub.host, m_stage.journey, notice));
}

void StageCallbacks::openHub()
{
    if (accepts(WizardStageKind::Done))
        emit m_wizard->openHubRequested(m_stage.hubID);
}

WizardModel::WizardModel(QObject *parent)
    : QObject(parent)
{
    m_callbacks = new StageCallbacks(this, m_ticket, m_stage);
}

void WizardModel::setStage(WizardStage stage)
{
    StageCallbacks *previous = m_callbacks;
    m_stage = std::move(stage);
    // The ticket must rise before the new object is made, or that object would share the old
    // ticket and both would count as current.
    ++m_ticket;
    // The previous object stays alive (and inert) for a page that is still fading out.
    m_callbacks = new StageCallbacks(this, m_ticket, m_stage);
    // Signals come last, so that handlers find the new stage and callbacks in place and the
    // previous object already reporting false.
    emit previous->isCurrentChanged();
    emit stageChanged();
}
