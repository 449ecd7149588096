#pragma once

// The coordinator problem card: the hub's own account of a problem with its Zigbee coordinator,
// and, for a coordinator whose firmware is too old, the steps to update it from this computer
// with the maker's web flasher. Shown in the Zigbee section of the Overview and of the Zigbee &
// MQTT tab while the hub reports a problem. The hub's summary and detail are shown as plain text.

#include "design/links.h"
#include "hubpage/zigbeerules.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>

class HubPageModel;
Q_MOC_INCLUDE("hubpage/hubpagemodel.h")

class CoordinatorProblemCardModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(HubPageModel *page READ page WRITE setPage NOTIFY pageChanged)
    Q_PROPERTY(ZigbeeTexts texts READ texts CONSTANT)
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(HubCoordinatorProblem problem READ problem NOTIFY changed)
    // The Zigbee & MQTT tab shows the pairing card in the section instead.
    Q_PROPERTY(bool showsPairingCard READ showsPairingCard NOTIFY changed)

public:
    struct Services
    {
        std::function<void(const QUrl &)> openLink = [](const QUrl &url) { Links::open(url); };
    };

    explicit CoordinatorProblemCardModel(QObject *parent = nullptr);
    void setServices(Services services);

    HubPageModel *page() const { return m_page; }
    void setPage(HubPageModel *page);
    static ZigbeeTexts texts() { return {}; }

    bool shown() const;
    HubCoordinatorProblem problem() const;
    bool showsPairingCard() const;

    // Opens the maker's web flasher in the user's browser (a fixed https address).
    Q_INVOKABLE void openFlasher() const;

signals:
    void pageChanged();
    void changed();

private:
    Services m_services;
    QPointer<HubPageModel> m_page;
};
