/*
 * Builds the wizard's stages, hashes them, and works out the starting values of the SSH install
 * page. Each factory starts from a default stage and sets the kind plus the fields that kind uses;
 * the hash switches on the kind and reads back just those fields, so a field added to a factory
 * belongs in the matching hash case too. The QVariant getters hand the optional fields to the
 * property system.
 */
#include "wizard/wizardstage.h"

#include "records/recordsupport.h"

#include <QHashFunctions>

WizardStage WizardStage::chooseTarget()
{
    return {};
}

WizardStage WizardStage::sdCard()
{
    WizardStage s;
    s.kind = WizardStageKind::SdCard;
    return s;
}

WizardStage WizardStage::piInstall(std::optional<PendingPiInstall> resuming)
{
    WizardStage s;
    s.kind = WizardStageKind::PiInstall;
    s.pendingInstall = std::move(resuming);
    return s;
}

WizardStage WizardStage::sdFirstBoot(SDPreparedCard card)
{
    WizardStage s;
    s.kind = WizardStageKind::SdFirstBoot;
    s.card = std::move(card);
    return s;
}

WizardStage WizardStage::claim(QString host, int port, std::optional<QString> code,
                               std::optional<SetupJourney::Journey> journey)
{
    WizardStage s;
    s.kind = WizardStageKind::Claim;
    s.host = std::move(host);
    s.port = port;
    s.prefilledCode = std::move(code);
    s.journey = journey;
    return s;
}

WizardStage WizardStage::done(QString hubName, QString hubID, QString host, std::optional<SetupJourney::Journey> journey,
                              QString notice)
{
    WizardStage s;
    s.kind = WizardStageKind::Done;
    s.hubName = std::move(hubName);
    s.hubID = std::move(hubID);
    s.host = std::move(host);
    s.journey = journey;
    s.notice = std::move(notice);
    return s;
}

QVariant WizardStage::pendingInstallValue() const
{
    return records::optionalValue(pendingInstall);
}

QVariant WizardStage::cardValue() const
{
    return records::optionalValue(card);
}

QVariant WizardStage::prefilledCodeValue() const
{
    return records::optionalValue(prefilledCode);
}

namespace {
// The leading 1 or 0 keeps a present but empty value apart from an absent one: an empty code mixes
// in 1 and the empty string, no code mixes in 0 alone.
template <typename T>
size_t hashOptional(const std::optional<T> &value, size_t seed)
{
    return value ? qHashMulti(seed, 1, *value) : qHashMulti(seed, 0);
}
} // namespace

size_t qHash(const WizardStage &stage, size_t seed)
{
    seed = qHashMulti(seed, int(stage.kind));
    switch (stage.kind) {
    case WizardStageKind::ChooseTarget:
    case WizardStageKind::SdCard:
        return seed;
    case WizardStageKind::PiInstall:
        return hashOptional(stage.pendingInstall, seed);
    case WizardStageKind::SdFirstBoot:
        return hashOptional(stage.card, seed);
    case WizardStageKind::Claim:
        seed = qHashMulti(seed, stage.host, stage.port);
        seed = hashOptional(stage.prefilledCode, seed);
        // The journey is hashed by its enum number, as the kind is.
        return hashOptional(stage.journey ? std::optional<int>(*stage.journey) : std::nullopt, seed);
    case WizardStageKind::Done:
        seed = qHashMulti(seed, stage.hubName, stage.hubID, stage.host, stage.notice);
        return hashOptional(stage.journey ? std::optional<int>(*stage.journey) : std::nullopt, seed);
    }
    // Reached only when the kind holds a number outside the enum, since each named case returns.
    return seed;
}

PiInstallSeed piInstallSeed(const std::optional<PendingPiInstall> &resuming, const QList<KnownPi> &knownPis)
{
    PiInstallSeed seed;
    seed.watching = resuming.has_value();
    seed.pending = resuming;
    if (resuming) {
        seed.host = resuming->host;
        seed.user = resuming->user;
    } else {
        // QList::first() needs a non-empty list, hence the check before it.
        seed.user = knownPis.isEmpty() ? QStringLiteral("pi") : knownPis.first().user;
    }
    return seed;
}

PiInstallSeed piInstallSeed(const std::optional<PendingPiInstall> &resuming)
{
    // The known Pis are loaded only when nothing is resumed, because the other overload ignores
    // the list when it has an install.
    return piInstallSeed(resuming, resuming ? QList<KnownPi>() : KnownPis::load());
}
