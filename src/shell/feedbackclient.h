#pragma once

// FeedbackClient: posts one FeedbackReport to the feedback service and turns every way that can
// go wrong into one FeedbackFailure with the sentence the form shows.
//
// The request: POST <base address>/api/feedback with "Content-Type" and "Accept" set to
// "application/json" and the report as compact JSON, sent once, never retried. Linux has no
// device-attestation service, so no token header goes with it. Redirects are not followed (a 3xx
// is judged by its status like any other refusal) and certificates are checked; the endpoint must
// be https unless a test allows plain http for a stand-in on the loopback address.
//
// The client keeps its own time-out timer (20 s unless told otherwise): Qt ends a reply that
// times out the same way as a cancelled one, so the timer's own flag tells the two apart.
// Nothing of the report (message, address) is ever logged.

#include "shell/feedback.h"

#include <QCoroTask>
#include <QNetworkReply>
#include <QObject>
#include <QUrl>

#include <chrono>
#include <optional>

enum class FeedbackFailure { Offline, TimedOut, RateLimited, Busy, Unverified, InvalidEmail, TooLong, Unavailable };

QString feedbackFailureSentence(FeedbackFailure failure);

namespace FeedbackClient {

struct Settings
{
    QUrl endpoint;
    std::chrono::milliseconds timeout{20'000};
    bool allowPlainHttp = false; // tests only: a stand-in on 127.0.0.1
};

// The build's settings: the service's base address followed by "/api/feedback".
Settings defaultSettings();
QUrl endpointFor(const QString &baseAddress);
// The support address (a build setting) and its "mailto:" link.
QString supportAddress();
QUrl supportMailURL();

// The failure a refused request stands for: by status first (403, 413, 429 with "busy" or not),
// then by the refusal code ("message_too_long", "invalid_email"), else unavailable.
FeedbackFailure failure(int status, const QString &refusalCode);
// The failure a broken load stands for: a lost or missing connection is offline, a time-out
// timed out, anything else unavailable.
FeedbackFailure failure(QNetworkReply::NetworkError error);
// The service's refusal code: the string member "error" of a JSON object body; empty otherwise.
QString refusalCode(const QByteArray &body);

// Sends the report. None when the service took it, else the failure. When `context` goes away
// mid-send the request is aborted and the answer is unavailable (nobody is left to show it).
QCoro::Task<std::optional<FeedbackFailure>> submit(FeedbackReport report, Settings settings, QObject *context);

} // namespace FeedbackClient
