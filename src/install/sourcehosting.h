#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QPair>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>

// Where the hub's sources live: the source-hosting service's web site (the
// internet check), its raw-file host (the hub installer) and its REST API (the
// latest commit), and the hub repository's owner and name.
//
// The values are build settings (CMake cache variables CORVEL_SOURCE_WEB_URL,
// CORVEL_SOURCE_RAW_URL, CORVEL_SOURCE_API_URL, CORVEL_SOURCE_OWNER,
// CORVEL_SOURCE_REPOSITORY). Each may be overridden at run time by the environment
// variable of the same name, which is how tests point Corvel and the fake Pis at a
// local HTTPS server; CORVEL_SOURCE_CA_FILE then names the PEM file of the CA that
// this computer's own requests trust in addition to the system's. Addresses must
// be https; an override that is not, or an owner or repository name with other
// characters than letters, digits, ".", "_" and "-", is ignored.
struct SourceHosting
{
    QUrl webURL;
    QUrl rawURL;
    QUrl apiURL;
    QString owner;
    QString repository;
    QString caFile; // empty: the system's CAs only

    // The build settings with the environment's overrides, read at each call.
    static SourceHosting current();
    // The build settings alone.
    static SourceHosting builtIn();

    // The service's host name, as messages name it.
    QString hostName() const;
    // The hub installer of `branch` on the raw-file host.
    QUrl installerURL(const QString &branch = QStringLiteral("main")) const;
    // The REST API's answer for the newest commit of `branch`.
    QUrl latestCommitURL(const QString &branch = QStringLiteral("main")) const;

    // The TLS settings for this computer's own requests to the service: the
    // system's CAs, plus those of `caFile` when set. Peer verification stays on.
    QSslConfiguration sslConfiguration() const;

    // What a request to the service got back.
    struct Answer
    {
        int status = 0;         // the HTTP status; 0 when no answer came
        QByteArray body;        // empty unless the whole body fitted
        bool tooLarge = false;  // the body went past the limit and was cut off
        QNetworkReply::NetworkError error = QNetworkReply::NoError;
        QString errorText;      // the network layer's own words, for messages
        bool timedOut() const
        {
            return error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError;
        }
    };

    // A GET of `url` with these TLS settings, through the app's network manager
    // (HubAPIClient::network()), that follows no redirect (a 3xx ends the request at
    // its headers and is answered as that status) and reads at most `maxBytes` of body.
    QCoro::Task<Answer> get(QUrl url, std::chrono::milliseconds timeout, qint64 maxBytes,
                            QList<QPair<QByteArray, QByteArray>> headers = {}) const;

    friend bool operator==(const SourceHosting &, const SourceHosting &) = default;
};
