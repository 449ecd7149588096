/*
 * Checks what the user writes, gathers facts about the app, the system and the open hub, and joins
 * both into the JSON body. FeedbackDraft::isSendable() judges the trimmed text,
 * FeedbackContext::current() collects the facts, FeedbackReport::make() combines them, and body()
 * serialises the result through toJson(). Missing facts travel as empty optionals and so drop out
 * of the JSON. make() does not validate the draft, so isSendable() has to be asked beforehand.
 */
#include "shell/feedback.h"

#include "shell/corvelupdater.h"

#include "records/text.h"

#include <QFile>
#include <QJsonDocument>
#include <QSysInfo>
#include <QTextBoundaryFinder>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

QString feedbackKindRaw(FeedbackKind kind)
{
    return kind == FeedbackKind::Problem ? u"problem"_s : u"idea"_s;
}

std::optional<FeedbackKind> feedbackKindFromRaw(const QString &raw)
{
    // The match is exact and case-sensitive: "Idea" gives no kind.
    if (raw == "idea"_L1)
        return FeedbackKind::Idea;
    if (raw == "problem"_L1)
        return FeedbackKind::Problem;
    return std::nullopt;
}

QString trimmedFeedbackText(const QString &text)
{
    // Unicode's White_Space: the separators, tab to carriage return and NEL.
    return trimmed(text, TrimSet::BlanksAndLineBreaks);
}

bool FeedbackDraft::isTooLong() const
{
    // Exactly 20000 units still fit. A character outside the Basic Multilingual Plane, such as
    // most emoji, counts as two.
    return trimmedFeedbackText(message).size() > kFeedbackMessageLimit;
}

bool FeedbackDraft::isSendable() const
{
    const QString trimmed = trimmedFeedbackText(message);
    if (trimmed.isEmpty() || trimmed.size() > kFeedbackMessageLimit)
        return false;
    if (!requestsReply)
        return true;
    // The address matters only when a reply is asked for; a half-typed one does not block sending
    // otherwise.
    return isPlausibleEmail(trimmedFeedbackText(replyEmail));
}

namespace {

// Counts user-perceived characters, so "e" followed by a combining accent is one. Counting ends at
// stopAfter + 1, which is enough to tell that the limit is passed without walking a very long
// text.
qsizetype graphemeCount(const QString &text, qsizetype stopAfter)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1) {
        if (++count > stopAfter)
            break;
    }
    return count;
}

} // namespace

bool isPlausibleEmail(const QString &address)
{
    if (graphemeCount(address, kFeedbackEmailLimit) > kFeedbackEmailLimit)
        return false;
    for (const QChar c : address) {
        if (c.isSpace())
            return false;
    }
    const QStringList pieces = address.split(u'@');
    // split() keeps empty pieces: "a@" gives two, with an empty domain that the loop below
    // rejects, while "a@b@c" gives three and an address without "@" gives one.
    if (pieces.size() != 2)
        return false;
    const QString &local = pieces.at(0);
    const QString &domain = pieces.at(1);
    if (local.isEmpty())
        return false;
    // A dot at some position that is neither the first nor the last.
    for (qsizetype i = 1; i + 1 < domain.size(); ++i) {
        // "a.b" passes at index 1; ".com" and "com." fail, and a domain under three characters
        // never enters the loop.
        if (domain.at(i) == u'.')
            return true;
    }
    return false;
}

QString FeedbackContext::formatSystemVersion(const QString &version)
{
    // Up to three leading numbers; each keeps its own digits, so a release named "22.04" stays
    // "22.04" rather than becoming "22.4".
    static const QRegularExpression leading(u"^(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?"_s);
    // Only the start is anchored, so a suffix is ignored: "6.8.0-45-generic" yields 6, 8 and 0,
    // and becomes "6.8".
    const QRegularExpressionMatch match = leading.match(version);
    if (!match.hasMatch())
        return {};
    const QString major = match.captured(1);
    const QString minor = match.captured(2).isEmpty() ? u"0"_s : match.captured(2);
    const QString patch = match.captured(3);
    // Compared as a number, so "0" and "00" are both dropped, while "6.8.12" keeps its patch.
    if (patch.isEmpty() || patch.toULongLong() == 0)
        return major + u'.' + minor;
    return major + u'.' + minor + u'.' + patch;
}

QString FeedbackContext::systemVersion(const QString &productVersion, const QString &kernelVersion)
{
    QString text = formatSystemVersion(productVersion);
    // Qt reports "unknown" for a system without a release number; that has no leading digits, so
    // the kernel's version is used.
    if (text.isEmpty())
        text = formatSystemVersion(kernelVersion);
    return text.isEmpty() ? u"0.0"_s : text;
}

std::optional<QString> FeedbackContext::readHardwareModel(const QStringList &files)
{
    for (const QString &path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // The cap bounds the read whatever the file holds.
        QByteArray bytes = file.read(4096);
        // Device-tree strings end with a zero byte, which trimming would not remove.
        const qsizetype zero = bytes.indexOf('\0');
        if (zero >= 0)
            bytes.truncate(zero);
        const QString model = trimmedFeedbackText(QString::fromUtf8(bytes));
        if (!model.isEmpty())
            return model;
    }
    return std::nullopt;
}

std::optional<QString> FeedbackContext::hardwareModel()
{
    // Initialised once, and a failed lookup is kept too, so the files are not tried again.
    static const std::optional<QString> model =
        readHardwareModel({u"/sys/class/dmi/id/product_name"_s, u"/proc/device-tree/model"_s});
    return model;
}

FeedbackContext FeedbackContext::current(const std::optional<FeedbackHub> &hub)
{
    const CorvelUpdater::BuildInfo info = CorvelUpdater::buildInfo();
    FeedbackContext context;
    // An empty text becomes an absent value, so its key is left out of the body instead of being
    // sent blank.
    if (!info.shortVersion.isEmpty())
        context.appVersion = info.shortVersion;
    if (!info.build.isEmpty())
        context.appBuild = info.build;
    context.osVersion = systemVersion(QSysInfo::productVersion(), QSysInfo::kernelVersion());
    context.deviceModel = hardwareModel();
    context.hub = hub;
    return context;
}

FeedbackReport FeedbackReport::make(const FeedbackDraft &draft, const FeedbackContext &context)
{
    FeedbackReport report;
    report.kind = draft.kind;
    report.message = trimmedFeedbackText(draft.message);
    // The draft keeps an address typed before the switch was turned off; this test keeps it out of
    // the report.
    if (draft.requestsReply)
        report.replyEmail = trimmedFeedbackText(draft.replyEmail);
    report.appVersion = context.appVersion;
    report.appBuild = context.appBuild;
    report.osVersion = context.osVersion;
    report.deviceModel = context.deviceModel;
    // Without a hub all three fields stay absent. With one, the reachability is always set, while
    // version and build may still be missing.
    if (context.hub) {
        report.hubVersion = context.hub->version;
        report.hubBuild = context.hub->build;
        report.hubReachability = context.hub->reachability;
    }
    return report;
}

QJsonObject FeedbackReport::toJson() const
{
    QJsonObject o;
    const auto put = [&o](const char *key, const std::optional<QString> &value) {
        if (value)
            o.insert(QLatin1String(key), *value);
    };
    o.insert("kind"_L1, feedbackKindRaw(kind));
    o.insert("message"_L1, message);
    put("replyEmail", replyEmail);
    o.insert("app"_L1, u"corvel"_s);
    // A report from Linux says so; the service must not file it under another system.
    o.insert("platform"_L1, u"linux"_s);
    put("appVersion", appVersion);
    put("appBuild", appBuild);
    o.insert("osName"_L1, u"Linux"_s);
    o.insert("osVersion"_L1, osVersion);
    put("deviceModel", deviceModel);
    put("hubVersion", hubVersion);
    put("hubBuild", hubBuild);
    put("hubReachability", hubReachability);
    return o;
}

QByteArray FeedbackReport::body() const
{
    // QJsonObject keeps its keys sorted, so the order of the inserts in toJson() does not affect
    // these bytes.
    return QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
}
