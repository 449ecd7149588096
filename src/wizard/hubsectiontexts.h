#pragma once

// The texts of the hub page's sections that the wizard's pages show: the "Hub logs" disclosure
// and the Wi-Fi networks card. The wizard shows them in short forms until those sections can be
// built into its pages: the disclosure lists the commands that print the hub's logs on the Pi
// itself, the card points to the hub's page.

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class HubSectionTexts : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString logsLabel READ logsLabel CONSTANT)
    Q_PROPERTY(QString logsIntro READ logsIntro CONSTANT)
    Q_PROPERTY(QStringList logCommands READ logCommands CONSTANT)
    Q_PROPERTY(QString wifiTitle READ wifiTitle CONSTANT)

public:
    using QObject::QObject;

    static QString logsLabel() { return QStringLiteral("Hub logs"); }
    static QString logsIntro() { return QStringLiteral("Sign in to the Pi and run:"); }
    // Aligned with spaces; shown exactly as written.
    static QStringList logCommands()
    {
        return {
            QStringLiteral("sudo vantory-hubctl status"),
            QStringLiteral("sudo vantory-hubctl logs 200"),
            QStringLiteral("sudo tail -n 400 /var/log/vantory-install.log     # set up over SSH"),
            QStringLiteral("sudo tail -n 400 /var/log/vantory-firstboot.log   # set up from a card"),
        };
    }
    static QString wifiTitle() { return QStringLiteral("Wi-Fi networks"); }
    // The card's line for a hub: where its networks are added and forgotten.
    Q_INVOKABLE static QString wifiMessage(const QString &hubName, bool canManage)
    {
        return canManage ? QStringLiteral("Add and forget the Wi-Fi networks %1 knows on its page, in the sidebar.").arg(hubName)
                         : QStringLiteral("The Wi-Fi networks %1 knows are on its page, in the sidebar.").arg(hubName);
    }
};
