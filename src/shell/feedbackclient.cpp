/*
 * Posts one report over HTTP and reduces the result to nothing (accepted) or one FeedbackFailure,
 * which a separate function turns into the sentence for the user. submit() checks the endpoint,
 * posts, and waits for the reply to finish. A timer, a size limit, a redirect or the end of the
 * context object can each cut that wait short by aborting the reply. Each leaves a flag in shared
 * state, because an abort looks the same whatever caused it, and the flags are read before the
 * reply's own error and status.
 */
#include "shell/feedbackclient.h"

#include "shell/shelllog.h"

#include "connection/hubapiclient.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QCoroSignal>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Enough for any refusal object; a longer answer is not read further.
constexpr qint64 kMaxAnswerBytes = 64 * 1024;

} // namespace

QString feedbackFailureSentence(FeedbackFailure failure)
{
    switch (failure) {
    case FeedbackFailure::Offline:
        return u"This computer seems to be offline. Try again once it’s connected — your message is still here."_s;
    case FeedbackFailure::TimedOut:
        return u"The server didn’t answer in time. Try again in a moment — your message is still here."_s;
    case FeedbackFailure::RateLimited:
        return u"That’s several messages in a few minutes. Give it a little while, then try again."_s;
    case FeedbackFailure::Busy:
        return u"A lot of messages are arriving just now. Try again in a little while — your message is still here."_s;
    case FeedbackFailure::Unverified:
        return u"This computer couldn’t be verified, so it wasn’t sent. Email it to us instead — your message is "
               "still here to copy."_s;
    case FeedbackFailure::InvalidEmail:
        return u"That email address doesn’t look right. Check it, or turn off the reply."_s;
    case FeedbackFailure::TooLong:
        return u"That’s longer than one message can be. Try trimming it, or send it in two parts."_s;
    // Leaves the switch for the general sentence below. Having no default label lets a compiler
    // warn when a new enumerator has no case here.
    case FeedbackFailure::Unavailable:
        break;
    }
    return u"It couldn’t be sent just now. Try again in a moment, or email us instead."_s;
}

namespace FeedbackClient {

QUrl endpointFor(const QString &baseAddress)
{
    QString base = baseAddress;
    // Drops every trailing slash, so a base ending in "//" still gets a single slash before "api".
    while (base.endsWith(u'/'))
        base.chop(1);
    // Strict parsing turns a malformed base address into an invalid URL instead of a corrected
    // one, and submit() refuses an invalid URL before anything is posted.
    return QUrl(base + u"/api/feedback"_s, QUrl::StrictMode);
}

Settings defaultSettings()
{
    Settings settings;
    settings.endpoint = endpointFor(QStringLiteral(CORVEL_FEEDBACK_BASE_URL));
    return settings;
}

QString supportAddress()
{
    return QStringLiteral(CORVEL_SUPPORT_EMAIL);
}

QUrl supportMailURL()
{
    return QUrl(u"mailto:"_s + supportAddress());
}

FeedbackFailure failure(int status, const QString &refusalCode)
{
    // These statuses decide without needing a readable body, so submit() can pass an empty code
    // for an answer it did not parse.
    if (status == 403)
        return FeedbackFailure::Unverified;
    if (status == 413)
        return FeedbackFailure::TooLong;
    // A 429 with a missing or unknown code counts as RateLimited; only "busy" makes it Busy.
    if (status == 429)
        return refusalCode == "busy"_L1 ? FeedbackFailure::Busy : FeedbackFailure::RateLimited;
    if (refusalCode == "message_too_long"_L1)
        return FeedbackFailure::TooLong;
    if (refusalCode == "invalid_email"_L1)
        return FeedbackFailure::InvalidEmail;
    return FeedbackFailure::Unavailable;
}

FeedbackFailure failure(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::RemoteHostClosedError:        // the connection was lost
    case QNetworkReply::NetworkSessionFailedError:    // no usable network
    case QNetworkReply::TemporaryNetworkFailureError: // the network went away
        return FeedbackFailure::Offline;
    // A time-out reported by the network layer itself. The timer in submit() does not come through
    // here, since its flag is tested first.
    case QNetworkReply::TimeoutError:
        return FeedbackFailure::TimedOut;
    default:
        return FeedbackFailure::Unavailable;
    }
}

QString refusalCode(const QByteArray &body)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    // Malformed JSON gives a null document, which is not an object either. In a proper object, a
    // missing or non-string "error" becomes an empty string through toString().
    if (!doc.isObject())
        return {};
    return doc.object().value("error"_L1).toString();
}

// Report and settings are taken by value so that they live in the coroutine's frame; a reference
// could dangle once the caller has returned during the wait.
QCoro::Task<std::optional<FeedbackFailure>> submit(FeedbackReport report, Settings settings, QObject *context)
{
    const QUrl url = settings.endpoint;
    const bool secure = url.scheme() == "https"_L1;
    if (!url.isValid() || url.host().isEmpty() || (!secure && !(settings.allowPlainHttp && url.scheme() == "http"_L1))) {
        qCWarning(lcShell) << "feedback: the service address is not an https address; nothing was sent";
        co_return FeedbackFailure::Unavailable;
    }

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader("Accept", "application/json");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

    const HubAPIClient::OwnedReply owned(HubAPIClient::network()->post(request, report.body()));
    QNetworkReply *reply = owned.get();
    QPointer<QObject> owner(context);

    // Flags the waiting frame reads; kept on the heap so late signals never touch a dead frame.
    struct Flags
    {
        bool timedOut = false;
        bool ownerGone = false;
        bool tooLarge = false;
        int redirectStatus = 0;
    };
    // The handlers below capture this shared pointer by value and use the reply as their context
    // object, so they are disconnected when the reply is destroyed.
    auto flags = std::make_shared<Flags>();
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, reply, [reply, flags] {
        // Set before abort(), because abort() makes the reply emit finished(), and the code
        // resumed by that reads the flags.
        flags->timedOut = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, flags](qint64 received, qint64) {
        // An answer of exactly 65536 bytes still passes, the same limit as the read() at the end.
        // The flag keeps further progress signals from queuing a second abort.
        if (received > kMaxAnswerBytes && !flags->tooLarge) {
            flags->tooLarge = true;
            // Queued, so the abort runs from the event loop after this handler has returned, not
            // inside the reply's own signal.
            QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
        }
    });
    // A redirect's status is all that counts; stop once its headers are in.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, flags] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status >= 300 && status <= 399 && flags->redirectStatus == 0) {
            flags->redirectStatus = status;
            QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
        }
    });
    QMetaObject::Connection ownerWatch;
    if (context) {
        ownerWatch = QObject::connect(context, &QObject::destroyed, reply, [reply, flags] {
            flags->ownerGone = true;
            reply->abort();
        });
    }
    timer.start(settings.timeout);

    // A reply that has already finished will not emit finished() again, so waiting for it would
    // never end.
    if (!reply->isFinished())
        co_await qCoro(reply, &QNetworkReply::finished);
    timer.stop();
    // The context may outlive this call; its later destruction must not touch the reply.
    QObject::disconnect(ownerWatch);

    std::optional<FeedbackFailure> outcome;
    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    const int status = statusAttr.isValid() ? statusAttr.toInt() : 0;
    // The causes that abort the reply come first: afterwards its error only says that it was
    // cancelled, which the error branch would report as Unavailable even for a time-out.
    if (flags->ownerGone || !owner) {
        outcome = FeedbackFailure::Unavailable;
    } else if (flags->timedOut) {
        outcome = FeedbackFailure::TimedOut;
    } else if (flags->redirectStatus != 0) {
        // Gives Unavailable for any 3xx, as failure() has no case for those.
        outcome = failure(flags->redirectStatus, QString());
    } else if (flags->tooLarge && status != 0) {
        // Judged by status alone, since the body was cut: an overlong 200 counts as sent, an
        // overlong 413 as TooLong.
        outcome = status >= 200 && status <= 299 ? std::nullopt : std::optional(failure(status, QString()));
    } else if (error != QNetworkReply::NoError && (status == 0 || error < QNetworkReply::ContentAccessDenied)) {
        // The load itself failed: no answer, or one that broke off midway.
        outcome = failure(error);
    } else if (status >= 200 && status <= 299) {
        // Only a complete 2xx gets here. If the connection drops after the headers, the error is
        // RemoteHostClosedError, which ranks below ContentAccessDenied, so the branch above
        // reports Offline despite the 200. A 403 carries ContentAccessDenied itself and goes on to
        // the last branch.
        outcome = std::nullopt;
    } else if (status == 0) {
        outcome = FeedbackFailure::Unavailable; // not an HTTP answer
    } else {
        outcome = failure(status, refusalCode(reply->read(kMaxAnswerBytes)));
    }

    if (outcome)
        qCInfo(lcShell) << "feedback: not sent; status" << status << "network error" << error;
    else
        qCInfo(lcShell) << "feedback: sent; status" << status;
    co_return outcome;
}

} // namespace FeedbackClient
