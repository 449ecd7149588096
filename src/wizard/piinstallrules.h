#pragma once

// The rules and sentences of the SSH install page that depend only on values: the sign-in
// target, the key script, the launch's sudo note, the panels of the choose, sign-in, refusal and
// confirm phases, the candidate rows, and the hosts whose keys "Forget the old key" clears.
// PiInstallModel applies them to its state; tests check them on their own.

#include "install/preflight.h"
#include "install/sshinstaller.h"
#include "records/picandidate.h"
#include "wizard/wizardpanelhead.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

// Which page of the SSH install is shown, in the order a set-up passes through them.
namespace PiInstallPhase {
Q_NAMESPACE
QML_ELEMENT
enum Phase { Choose, SignIn, Checking, Blocked, Confirm, Launching, Watching };
Q_ENUM_NS(Phase)
} // namespace PiInstallPhase

// What a candidate row stands for, and so what a click on it does.
namespace PiCandidateState {
Q_NAMESPACE
QML_ELEMENT
enum State {
    Free = 0,        // may take the hub: pick it
    Unclaimed = 1,   // runs a hub nobody owns: claim it
    Saved = 2,       // runs a hub saved on this computer: open it
    OtherOwner = 3,  // runs someone else's hub: no action
};
Q_ENUM_NS(State)
} // namespace PiCandidateState

// The colour of a candidate row's icon.
namespace PiCandidateIconColor {
Q_NAMESPACE
QML_ELEMENT
enum Color { Accent, Positive, Tertiary, Secondary };
Q_ENUM_NS(Color)
} // namespace PiCandidateIconColor

// One row of the candidate list as the page shows it.
struct PiCandidateRow
{
    QString host;
    QString displayName;
    int state = PiCandidateState::Free;
    QString icon;
    int iconColor = PiCandidateIconColor::Secondary;
    QString detail; // the second line: host · detail
    QString badge;  // empty: no badge
    int badgeTone = 0; // StatusBadgeTone
    QString hubID;  // the hub's id for a saved hub
    bool hasAction() const { return state != PiCandidateState::OtherOwner; }
    friend bool operator==(const PiCandidateRow &, const PiCandidateRow &) = default;
};

// One line of the confirm page's facts or of "What Corvel will do": a symbol, a text and a
// FactRowTone.
struct PiInstallFact
{
    Q_GADGET
    QML_VALUE_TYPE(piInstallFact)
    Q_PROPERTY(QString icon MEMBER icon CONSTANT)
    Q_PROPERTY(QString text MEMBER text CONSTANT)
    Q_PROPERTY(int tone MEMBER tone CONSTANT)

public:
    QString icon;
    QString text;
    int tone = 0;
    friend bool operator==(const PiInstallFact &, const PiInstallFact &) = default;
};

// One device the Zigbee choice offers: its path (the value chosen) and the name it shows.
struct PiRadioChoice
{
    Q_GADGET
    QML_VALUE_TYPE(piRadioChoice)
    Q_PROPERTY(QString value MEMBER value CONSTANT)
    Q_PROPERTY(QString label MEMBER label CONSTANT)

public:
    QString value;
    QString label;
    friend bool operator==(const PiRadioChoice &, const PiRadioChoice &) = default;
};

namespace PiInstallRules {

// Spaces and tabs removed at both ends (line breaks stay).
QString trimHost(const QString &text);

// The target of a sign-in or launch: host and user trimmed, the password exactly as typed (it
// travels only when not empty), the adapter as given.
SSHInstaller::Target signInTarget(const QString &host, const QString &user, const QString &password,
                                  const QString &zigbeeAdapter = {});

// The script that authorises `publicKey` for the signed-in account: owner-only folder and file,
// and the key appended only when the file lacks that exact line (a commented or restricted entry
// holding the key does not count).
QString keyScript(const QString &publicKey);

// The warning after a launch whose password-less administrator rule the Pi refused.
QString sudoNote(const QString &user);

// The journey step of the page: 1 choosing, 2 signing in to confirming, 3 launching and
// watching, 4 once the hub is up.
int journeyStep(PiInstallPhase::Phase phase, bool hubUp);

// Candidate rows: the state by the saved hubs' ids, then the look and line of the row.
PiCandidateState::State candidateState(const PiCandidate &candidate, const QStringList &savedHubIDs);
PiCandidateRow candidateRow(const PiCandidate &candidate, const QStringList &savedHubIDs);

// The choose panel by the number of candidates; the search status line.
WizardPanelHead choosePanel(int candidateCount);
QString searchStatus(bool isSearching, double progress, int candidateCount);
QStringList searchTips();

// The sign-in panel and the password row.
WizardPanelHead signInPanel(const QString &host);
QString passwordLabel(bool passwordRequired);
QString passwordFootnote(bool passwordRequired);
QString checkingStatus(const QString &host);

// The refusal panel for a preflight's refusal; whether it offers the imager download.
WizardPanelHead blockedPanel(const std::optional<SSHInstaller::Refusal> &refusal);
bool offersImager(const std::optional<SSHInstaller::Refusal> &refusal);

// The confirm panel: the machine's name (model, else system, else host), its facts, the radio
// choice and the "What Corvel will do" lines.
QString piName(const std::optional<SSHInstaller::Preflight> &preflight, const QString &host);
WizardPanelHead confirmPanel(const QString &piName);
QList<PiInstallFact> confirmNotes(const SSHInstaller::Preflight &preflight, const QString &user);
bool showsZigbeeChoice(const SSHInstaller::Preflight &preflight);
QList<PiInstallFact> whatCorvelWillDo(const SSHInstaller::Preflight &preflight, const QString &user,
                                      const QString &host, bool usesCorvelKey);
// The devices the Zigbee choice offers, in the check's order.
QList<PiRadioChoice> radioChoices(const SSHInstaller::Preflight &preflight);

// The hosts whose recorded keys the page forgets: the host itself, and for every candidate
// that is that host (by address or name) its address, its name and its name + ".local".
QStringList hostsToForget(const QString &host, const QList<PiCandidate> &candidates);

} // namespace PiInstallRules

Q_DECLARE_METATYPE(PiInstallFact)
Q_DECLARE_METATYPE(PiRadioChoice)
