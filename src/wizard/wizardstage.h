#pragma once

// The stage of a set-up the wizard is in, with what its page needs. Two stages are equal when
// they are the same case with equal payloads; the fields a case does not use stay at their
// defaults, so comparing every field compares exactly the payload. The hash combines the case
// number and then the case's payload in order (an absent optional as 0, a present one as 1 and
// its value).

#include "install/knownpis.h"
#include "install/pendingpiinstall.h"
#include "provisioning/sdpreparedcard.h"
#include "wizard/setupjourney.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace WizardStageKind {
Q_NAMESPACE
QML_ELEMENT
enum Kind { ChooseTarget, PiInstall, SdCard, SdFirstBoot, Claim, Done };
Q_ENUM_NS(Kind)
} // namespace WizardStageKind

struct WizardStage
{
    Q_GADGET
    QML_VALUE_TYPE(wizardStage)
    Q_PROPERTY(int kind READ kindValue CONSTANT)
    Q_PROPERTY(QVariant pendingInstall READ pendingInstallValue CONSTANT)
    Q_PROPERTY(QVariant card READ cardValue CONSTANT)
    Q_PROPERTY(QString host MEMBER host CONSTANT)
    Q_PROPERTY(int port MEMBER port CONSTANT)
    Q_PROPERTY(QVariant prefilledCode READ prefilledCodeValue CONSTANT)
    Q_PROPERTY(bool hasJourney READ hasJourney CONSTANT)
    Q_PROPERTY(int journey READ journeyValue CONSTANT)
    Q_PROPERTY(QString hubName MEMBER hubName CONSTANT)
    Q_PROPERTY(QString hubID MEMBER hubID CONSTANT)
    Q_PROPERTY(QString notice MEMBER notice CONSTANT)

public:
    static constexpr int kHubPort = 8420;

    WizardStageKind::Kind kind = WizardStageKind::ChooseTarget;
    std::optional<PendingPiInstall> pendingInstall; // PiInstall: the install to resume
    std::optional<SDPreparedCard> card;             // SdFirstBoot: the card whose Pi is followed
    QString host;                                   // Claim, Done
    int port = 0;                                   // Claim
    std::optional<QString> prefilledCode;           // Claim
    std::optional<SetupJourney::Journey> journey;   // Claim, Done
    QString hubName;                                // Done
    QString hubID;                                  // Done
    QString notice;                                 // Done: the store's sentence when the hub was not
                                                    // written to "hubs.json" (gone after a restart)

    static WizardStage chooseTarget();
    static WizardStage sdCard();
    static WizardStage piInstall(std::optional<PendingPiInstall> resuming);
    static WizardStage sdFirstBoot(SDPreparedCard card);
    static WizardStage claim(QString host, int port, std::optional<QString> code, std::optional<SetupJourney::Journey> journey);
    static WizardStage done(QString hubName, QString hubID, QString host, std::optional<SetupJourney::Journey> journey,
                            QString notice = {});

    int kindValue() const { return kind; }
    QVariant pendingInstallValue() const;
    QVariant cardValue() const;
    QVariant prefilledCodeValue() const;
    bool hasJourney() const { return journey.has_value(); }
    int journeyValue() const { return journey.value_or(SetupJourney::Ssh); }

    friend bool operator==(const WizardStage &, const WizardStage &) = default;
};

size_t qHash(const WizardStage &stage, size_t seed = 0);

// How the SSH install page starts from the install it resumes (or none).
struct PiInstallSeed
{
    Q_GADGET
    QML_VALUE_TYPE(piInstallSeed)
    Q_PROPERTY(bool watching MEMBER watching CONSTANT)
    Q_PROPERTY(QString host MEMBER host CONSTANT)
    Q_PROPERTY(QString user MEMBER user CONSTANT)

public:
    bool watching = false;                   // resuming: watch the install, else choose a Pi
    std::optional<PendingPiInstall> pending; // the page's own pending record
    QString host;
    QString user;
};

// The resumed install's host and user; without one, no host and the user of the first known Pi
// (`knownPis`, newest first), else "pi".
PiInstallSeed piInstallSeed(const std::optional<PendingPiInstall> &resuming, const QList<KnownPi> &knownPis);
// The same with the known Pis read from "known-pis.json" (missing or unreadable: none).
PiInstallSeed piInstallSeed(const std::optional<PendingPiInstall> &resuming);

Q_DECLARE_METATYPE(WizardStage)
