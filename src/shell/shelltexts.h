/*
 * Holds the shell's wording as const fields initialised in place and exposes them to QML as
 * constant properties of a singleton. MEMBER properties read their field directly;
 * integrationsMessage goes through a getter instead, because its text is joined from a build
 * setting in the source file. Nothing changes after construction, so no property has a notify
 * signal and bindings never need to read again.
 */
#pragma once

// The fixed sentences of the shell's pages and rows, in one place so the screens and their
// tests read the same words.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// A new sentence needs both a field and a Q_PROPERTY line naming it: the field alone serves C++
// callers, but QML can't see it.
class ShellTexts : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString sidebar MEMBER sidebar CONSTANT)
    Q_PROPERTY(QString myHubs MEMBER myHubs CONSTANT)
    Q_PROPERTY(QString corvelSection MEMBER corvelSection CONSTANT)
    Q_PROPERTY(QString setUpHub MEMBER setUpHub CONSTANT)
    Q_PROPERTY(QString deviceCorvel MEMBER deviceCorvel CONSTANT)
    Q_PROPERTY(QString integrations MEMBER integrations CONSTANT)
    Q_PROPERTY(QString help MEMBER help CONSTANT)
    Q_PROPERTY(QString readyToClaim MEMBER readyToClaim CONSTANT)
    Q_PROPERTY(QString nearbyTooltip MEMBER nearbyTooltip CONSTANT)
    Q_PROPERTY(QString moveUp MEMBER moveUp CONSTANT)
    Q_PROPERTY(QString moveDown MEMBER moveDown CONSTANT)
    Q_PROPERTY(QString deviceCorvelMessage MEMBER deviceCorvelMessage CONSTANT)
    Q_PROPERTY(QString integrationsMessage READ integrationsMessage CONSTANT)
    Q_PROPERTY(QString networkTitle MEMBER networkTitle CONSTANT)
    Q_PROPERTY(QString networkMessage MEMBER networkMessage CONSTANT)
    Q_PROPERTY(QString networkNote MEMBER networkNote CONSTANT)
    Q_PROPERTY(QString networkWaiting MEMBER networkWaiting CONSTANT)
    Q_PROPERTY(QString networkContinue MEMBER networkContinue CONSTANT)
    Q_PROPERTY(QString networkRefusedTitle MEMBER networkRefusedTitle CONSTANT)
    Q_PROPERTY(QString networkRefusedMessage MEMBER networkRefusedMessage CONSTANT)
    Q_PROPERTY(QStringList networkRefusedSteps MEMBER networkRefusedSteps CONSTANT)
    Q_PROPERTY(QString networkRefusedNote MEMBER networkRefusedNote CONSTANT)

public:
    // Callable with no arguments, which the QML engine needs to make the singleton itself, as
    // there is no create() function here.
    explicit ShellTexts(QObject *parent = nullptr) : QObject(parent) {}

    // The hub's source repository named by the integrations page; a build setting.
    static QString sourceRepository();
    QString integrationsMessage() const;

    // What a screen reader names the sidebar column.
    const QString sidebar = QStringLiteral("Sidebar");
    const QString myHubs = QStringLiteral("My Hubs");
    const QString corvelSection = QStringLiteral("Corvel");
    const QString setUpHub = QStringLiteral("Set up a hub");
    const QString deviceCorvel = QStringLiteral("Device Corvel");
    const QString integrations = QStringLiteral("Integrations");
    const QString help = QStringLiteral("Help");
    const QString readyToClaim = QStringLiteral("Ready to claim");
    // Quotes the label in setUpHub, so the two must change together or the tooltip points at an
    // entry that goes by another name.
    const QString nearbyTooltip = QStringLiteral("Open Set up a hub to claim it");
    const QString moveUp = QStringLiteral("Move Up");
    const QString moveDown = QStringLiteral("Move Down");
    const QString deviceCorvelMessage = QStringLiteral(
        "Describe a device — “a mailbox sensor on an ESP32 that pings me when the lid opens” — and Corvel will "
        "write the firmware, flash it, and wire it into your hub through the MQTT convention. Coming in a future "
        "release.");
    // From here to networkContinue the texts belong to the time before the system has its answer;
    // the networkRefused ones are for after it has said no.
    const QString networkTitle = QStringLiteral("Your hub lives on your network");
    const QString networkMessage = QStringLiteral(
        "Before Corvel can find devices on your local network, the system asks once whether it may. That's how "
        "Corvel finds your Raspberry Pi, and how it reaches your hub from then on.");
    const QString networkNote = QStringLiteral("Nothing Corvel finds there leaves this computer.");
    const QString networkWaiting = QStringLiteral("Waiting for the system…");
    const QString networkContinue = QStringLiteral("Continue");
    // “Local Network” is the name to look for in the system settings and comes back in the second
    // step, so both must keep the same words.
    const QString networkRefusedTitle = QStringLiteral("Local Network is switched off for Corvel");
    const QString networkRefusedMessage = QStringLiteral(
        "Corvel needs it to find your Raspberry Pi and to reach your hub. Once it has an answer, the system doesn't "
        "ask again, so the switch is in the system settings now.");
    // One string per step, in the order the user follows them. The last one names the app “vantory
    // corvel”, unlike the plain “Corvel” of the other texts, so a rename has to cover both forms.
    const QStringList networkRefusedSteps{QStringLiteral("Open the system settings."),
                                          QStringLiteral("Choose Local Network."),
                                          QStringLiteral("Switch on “vantory corvel”.")};
    const QString networkRefusedNote = QStringLiteral("Corvel carries on by itself once it's on.");
};
