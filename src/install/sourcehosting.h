#pragma once

#include <QSslConfiguration>
#include <QString>
#include <QUrl>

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

    friend bool operator==(const SourceHosting &, const SourceHosting &) = default;
};
