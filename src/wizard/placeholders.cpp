/*
 * Turns a wizard stage into the words and journey-header values that a view shows. Each function
 * works only from the stage it is given and keeps no state, so calls may come in any order. They
 * branch on the stage's kind and test or replace its optional parts (pending install, card,
 * journey) before using them. journey() and currentStep() return a usable value even for a stage
 * where showsJourney() is false.
 */
#include "wizard/placeholders.h"

QString Placeholders::title(const WizardStage &stage)
{
    switch (stage.kind) {
    case WizardStageKind::ChooseTarget:
        return QStringLiteral("Set up a Vantory Hub");
    case WizardStageKind::PiInstall:
        return QStringLiteral("Install over SSH");
    case WizardStageKind::SdCard:
        return QStringLiteral("Prepare an SD card");
    case WizardStageKind::SdFirstBoot:
        return QStringLiteral("The Pi's first boot");
    case WizardStageKind::Claim:
        return QStringLiteral("Claim your hub");
    case WizardStageKind::Done:
        return QStringLiteral("Your hub is ready");
    }
    // Reached only when the kind matches none of the cases; the title is then an empty string.
    return {};
}

// Builds an optional sentence from the stage's data and puts the fixed note after it. A kind
// without such data, or one whose optional part is absent, yields the note alone.
QString Placeholders::subtitle(const WizardStage &stage)
{
    QString given;
    switch (stage.kind) {
    case WizardStageKind::ChooseTarget:
    case WizardStageKind::SdCard:
        break;
    case WizardStageKind::PiInstall:
        if (stage.pendingInstall)
            given = QStringLiteral("Resuming the install on ") + stage.pendingInstall->host + QLatin1Char('.');
        break;
    case WizardStageKind::SdFirstBoot:
        if (stage.card)
            given = QStringLiteral("Card “") + stage.card->volumeName + QStringLiteral("”.");
        break;
    case WizardStageKind::Claim:
        // The parentheses matter: + binds tighter than ?:, so without them the port would be
        // joined only to a host that is set. Host "hub.local" with port 80 gives "hub.local:80.".
        given = (stage.host.isEmpty() ? QStringLiteral("No address yet") : stage.host)
            + QLatin1Char(':') + QString::number(stage.port) + QLatin1Char('.');
        break;
    case WizardStageKind::Done:
        given = stage.hubName + QStringLiteral(" at ") + stage.host + QLatin1Char('.');
        break;
    }
    const QString note = QStringLiteral("This page isn't available in this version of Corvel yet.");
    return given.isEmpty() ? note : given + QLatin1Char(' ') + note;
}

bool Placeholders::showsJourney(const WizardStage &stage)
{
    switch (stage.kind) {
    case WizardStageKind::PiInstall:
    case WizardStageKind::SdCard:
    case WizardStageKind::SdFirstBoot:
        return true;
    case WizardStageKind::Claim:
    case WizardStageKind::Done:
        return stage.journey.has_value();
    case WizardStageKind::ChooseTarget:
        break;
    }
    return false;
}

int Placeholders::journey(const WizardStage &stage)
{
    switch (stage.kind) {
    case WizardStageKind::SdCard:
    case WizardStageKind::SdFirstBoot:
        return SetupJourney::Card;
    case WizardStageKind::Claim:
    case WizardStageKind::Done:
        // Without a recorded journey showsJourney() is false for these kinds, so the fallback only
        // matters to a caller that doesn't ask it first.
        return stage.journey.value_or(SetupJourney::Ssh);
    default:
        return SetupJourney::Ssh;
    }
}

// The values run from 1 to 4. Claim and Done share step 4, and allDone() is what tells them apart.
int Placeholders::currentStep(const WizardStage &stage)
{
    switch (stage.kind) {
    case WizardStageKind::PiInstall:
        return stage.pendingInstall ? 3 : 1;
    case WizardStageKind::SdCard:
        return 1;
    case WizardStageKind::SdFirstBoot:
        return 2;
    case WizardStageKind::Claim:
    case WizardStageKind::Done:
        return 4;
    case WizardStageKind::ChooseTarget:
        break;
    }
    return 1;
}

bool Placeholders::allDone(const WizardStage &stage)
{
    return stage.kind == WizardStageKind::Done;
}
