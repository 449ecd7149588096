/*
 * Gathers the page's fixed wording in one value type that QML can read by property name. Each text
 * exists twice, as a string member with its default and as a constant property that exposes it,
 * and the two must be kept in step. The three notes at the end are the wording for the Note form
 * that the section rules in hubpagerules choose.
 */
#pragma once

// The fixed texts of a hub's page, for its views. Sentences that depend on the page's state
// (the joined-as line, the missing-hub explanation, failures) come from HubPageModel.

#include <QMetaType>
#include <QString>
#include <QtQml/qqmlregistration.h>

// A plain value without QObject identity or signals, so it can be copied freely. A
// default-constructed one is already complete; nothing has to be loaded or set first.
struct HubPageTexts
{
    // Gives the struct the meta-object that the properties below need. With MEMBER the property
    // reads the field directly, and CONSTANT makes it read-only for QML and promises no change, so
    // a binding won't update if C++ alters a field later. A new text needs both a property line
    // and a field: without the property, QML reads undefined.
    Q_GADGET
    QML_VALUE_TYPE(hubPageTexts)
    Q_PROPERTY(QString renameHub MEMBER renameHub CONSTANT)
    Q_PROPERTY(QString namePrompt MEMBER namePrompt CONSTANT)
    Q_PROPERTY(QString save MEMBER save CONSTANT)
    Q_PROPERTY(QString cancel MEMBER cancel CONSTANT)
    Q_PROPERTY(QString replaced MEMBER replaced CONSTANT)
    Q_PROPERTY(QString tabBar MEMBER tabBar CONSTANT)
    Q_PROPERTY(QString missingTitle MEMBER missingTitle CONSTANT)
    Q_PROPERTY(QString forgetHub MEMBER forgetHub CONSTANT)
    Q_PROPERTY(QString forgetCaption MEMBER forgetCaption CONSTANT)
    Q_PROPERTY(QString software MEMBER software CONSTANT)
    Q_PROPERTY(QString zigbee MEMBER zigbee CONSTANT)
    Q_PROPERTY(QString radios MEMBER radios CONSTANT)
    Q_PROPERTY(QString wifiNetworks MEMBER wifiNetworks CONSTANT)
    Q_PROPERTY(QString recentActivity MEMBER recentActivity CONSTANT)
    Q_PROPERTY(QString nothingYet MEMBER nothingYet CONSTANT)
    Q_PROPERTY(QString members MEMBER members CONSTANT)
    Q_PROPERTY(QString apiKeys MEMBER apiKeys CONSTANT)
    Q_PROPERTY(QString roles MEMBER roles CONSTANT)
    Q_PROPERTY(QString aiKeys MEMBER aiKeys CONSTANT)
    Q_PROPERTY(QString aiJobs MEMBER aiJobs CONSTANT)
    Q_PROPERTY(QString recognition MEMBER recognition CONSTANT)
    Q_PROPERTY(QString apiKeysNote MEMBER apiKeysNote CONSTANT)
    Q_PROPERTY(QString rolesNote MEMBER rolesNote CONSTANT)
    Q_PROPERTY(QString wifiNetworksNote MEMBER wifiNetworksNote CONSTANT)
    Q_PROPERTY(QString figures MEMBER figures CONSTANT)

public:
    // QStringLiteral builds the string data at compile time, so creating this struct doesn't
    // allocate memory for each text.
    QString renameHub = QStringLiteral("Rename this hub");
    QString namePrompt = QStringLiteral("Hub name");
    QString save = QStringLiteral("Save");
    QString cancel = QStringLiteral("Cancel");
    QString replaced = QStringLiteral("Replaced");
    QString tabBar = QStringLiteral("Hub sections");
    QString missingTitle = QStringLiteral("This hub isn't there any more");
    QString forgetHub = QStringLiteral("Forget This Hub");
    QString forgetCaption = QStringLiteral("Removes this computer's record of it. Nothing on the Pi changes.");
    // Section titles.
    QString software = QStringLiteral("Software");
    QString zigbee = QStringLiteral("Zigbee");
    QString radios = QStringLiteral("What this hub can talk to");
    QString wifiNetworks = QStringLiteral("Wi-Fi networks");
    QString recentActivity = QStringLiteral("Recent activity");
    // Stands in for a list without entries; it isn't a section title like its neighbours.
    QString nothingYet = QStringLiteral("Nothing yet.");
    QString members = QStringLiteral("Members");
    QString apiKeys = QStringLiteral("API keys");
    QString roles = QStringLiteral("Roles & permissions");
    // Reads just "Keys", while `apiKeys` reads "API keys", so the two can't be swapped.
    QString aiKeys = QStringLiteral("Keys");
    QString aiJobs = QStringLiteral("What the AI does");
    QString recognition = QStringLiteral("Device recognition");
    // The old-hub notes.
    QString apiKeysNote = QStringLiteral(
        "This hub is running a build from before API keys. Updating it adds them — a key lets your own scripts, "
        "dashboards and AI agents use this home, with only what you give them.");
    // The adjacent literals join into one string with nothing put between them, so each piece but
    // the last must end in its own space. The notes around this one are built the same way.
    QString rolesNote = QStringLiteral(
        "This hub is running a build from before roles. Updating it lets you choose what each person in this home "
        "can do.");
    QString wifiNetworksNote = QStringLiteral(
        "This hub is running a build from before it could be told about other Wi-Fi networks. Updating it lets you "
        "add the one where it's going, so it joins that network when it gets there.");
    // The accessible name of the Overview's figures.
    QString figures = QStringLiteral("Hub figures");
};

// Lets QVariant carry the struct. It has to stand outside any namespace and after the full
// definition.
Q_DECLARE_METATYPE(HubPageTexts)
