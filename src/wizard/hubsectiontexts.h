#pragma once

// The texts of the hub page's sections that the wizard's pages show: the Wi-Fi networks card, in
// a short form until that section can be built into its pages: the card points to the hub's page.

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class HubSectionTexts : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString wifiTitle READ wifiTitle CONSTANT)

public:
    using QObject::QObject;

    static QString wifiTitle() { return QStringLiteral("Wi-Fi networks"); }
    // The card's line for a hub: where its networks are added and forgotten.
    Q_INVOKABLE static QString wifiMessage(const QString &hubName, bool canManage)
    {
        return canManage ? QStringLiteral("Add and forget the Wi-Fi networks %1 knows on its page, in the sidebar.").arg(hubName)
                         : QStringLiteral("The Wi-Fi networks %1 knows are on its page, in the sidebar.").arg(hubName);
    }
};
