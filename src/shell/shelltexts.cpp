/*
 * Builds the shell sentence that depends on a build setting: the integrations text with its path
 * into the source repository.
 */
#include "shell/shelltexts.h"

#ifndef CORVEL_HUB_SOURCE_REPOSITORY
#define CORVEL_HUB_SOURCE_REPOSITORY ""
#endif

QString ShellTexts::sourceRepository()
{
    return QStringLiteral(CORVEL_HUB_SOURCE_REPOSITORY);
}

QString ShellTexts::integrationsMessage() const
{
    // The path brings its own leading slash, so a repository value ending in a slash would give
    // two in a row.
    return QStringLiteral("Connect wired controllers, relay boards, and third-party bridges to your hub through its "
                          "open MQTT convention — with guided setup and AI-assisted mapping. Coming in a future "
                          "release. Integrators can already build against the convention today: see ")
         + sourceRepository()
         + QStringLiteral("/docs/mqtt-integrations.md. Software of your own — a script, a dashboard, an AI agent — "
                          "uses the hub's API with a key made on your hub's People & access tab.");
}

