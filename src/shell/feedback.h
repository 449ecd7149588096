#pragma once

// Records of the feedback path: what the user writes, the facts sent with it, and the body that
// goes to the feedback service.
//
// White space below is Unicode's White_Space set (line breaks included); "trimmed" removes it at
// both ends only.

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// Which kind of message, in the order the form offers them. Its raw value is the wire word.
enum class FeedbackKind { Idea, Problem };
QString feedbackKindRaw(FeedbackKind kind);
std::optional<FeedbackKind> feedbackKindFromRaw(const QString &raw);

// The longest message the service takes, in UTF-16 units after trimming.
inline constexpr qsizetype kFeedbackMessageLimit = 20000;
// The longest reply address that can be plausible, in user-perceived characters.
inline constexpr qsizetype kFeedbackEmailLimit = 254;

QString trimmedFeedbackText(const QString &text);

// What the user is writing. `message` and `replyEmail` are kept as typed; the address is kept
// while the reply switch is off too.
struct FeedbackDraft
{
    FeedbackKind kind = FeedbackKind::Idea;
    QString message;
    bool requestsReply = false;
    QString replyEmail;

    // A non-blank message of at most 20000 units after trimming, and, when a reply is asked
    // for, a plausible trimmed address.
    bool isSendable() const;
    bool isTooLong() const;
    bool isEmpty() const { return *this == FeedbackDraft(); }

    friend bool operator==(const FeedbackDraft &, const FeedbackDraft &) = default;
};

// Whether an address (already trimmed) looks enough like one to write back to: at most 254
// characters, no white space, exactly one "@" with something before it, and a "." inside the
// domain that is neither its first nor its last character.
bool isPlausibleEmail(const QString &address);

// The facts of the saved hub the main window shows, as a feedback report carries them.
struct FeedbackHub
{
    std::optional<QString> version;
    std::optional<QString> build;
    QString reachability; // "connecting", "reachable" or "out_of_reach"

    friend bool operator==(const FeedbackHub &, const FeedbackHub &) = default;
};

// The facts about this app, this computer and the open hub, gathered when a report is made.
struct FeedbackContext
{
    std::optional<QString> appVersion;
    std::optional<QString> appBuild;
    QString osVersion;
    std::optional<QString> deviceModel;
    std::optional<FeedbackHub> hub;

    // The build's version and build number, the running system's version, this computer's
    // model (read once per process) and the given hub.
    static FeedbackContext current(const std::optional<FeedbackHub> &hub);

    // "major.minor" when the patch is 0 or missing, else "major.minor.patch"; a version with
    // only a major number gets ".0" ("12" → "12.0"). Empty when `version` starts with no number.
    static QString formatSystemVersion(const QString &version);
    // The system's version: the distribution's release, else the kernel's.
    static QString systemVersion(const QString &productVersion, const QString &kernelVersion);

    // The first readable, non-empty model among `files` (the bytes before the first zero byte,
    // as UTF-8, trimmed); none when no file gives one.
    static std::optional<QString> readHardwareModel(const QStringList &files);
    // This computer's model from the firmware's product name or the device tree, read on first
    // use and kept for the life of the process.
    static std::optional<QString> hardwareModel();
};

// The JSON body posted to the feedback service. Absent values are left out, never null; the
// body never carries a hub's name, address, id or token.
struct FeedbackReport
{
    FeedbackKind kind = FeedbackKind::Idea;
    QString message; // trimmed
    std::optional<QString> replyEmail; // trimmed; only when a reply is asked for
    std::optional<QString> appVersion;
    std::optional<QString> appBuild;
    QString osVersion;
    std::optional<QString> deviceModel;
    std::optional<QString> hubVersion;
    std::optional<QString> hubBuild;
    std::optional<QString> hubReachability;

    static FeedbackReport make(const FeedbackDraft &draft, const FeedbackContext &context);

    QJsonObject toJson() const;
    QByteArray body() const; // compact JSON
};
