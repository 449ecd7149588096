#pragma once

// The radios card of the Overview ("What this hub can talk to"): how each radio is doing, the
// board's memory warnings, and the radio mode picker with its Apply button.
//
// The chosen mode and whether a switch runs are the page's, not the card's: the Overview is built
// anew whenever it is selected, and a switch runs on (its request, the quiet while the hub
// restarts its radios, the reload) when the user looks at another tab meanwhile. They live in
// one HubRadioSwitch per page (a child of the page, made on first use), which every card built
// over that page shares.
//
// The chosen mode follows the hub's mode whenever the hub reports a new one (a load, a probe
// answer, a status frame) while the choice was settled (equal to the mode the hub reported
// before) and no switch runs; a load that got every answer also sets it. A choice the user has
// changed is kept until the hub reports that mode or a load answers.
//
// Applying: PUT the mode, wait (6 s on the boot clock, so a suspend does not stretch it) while the
// hub restarts its radios, then load the page again; only then does the switch end. None of it is
// bound to the page: when the page goes meanwhile (another hub selected) the change and the wait
// run to their end, and there is no page left to load. A refused or
// failed change keeps the choice, so "Apply" is offered again, and its sentence is the card's own
// failure, which the page shows in the banner above the tab content (HubPageBanner) until the
// next load that reaches the hub. One switch runs at a time per page ("Apply" and "Try both
// radios again" share the flag, set before the first wait).

#include "hubpage/hubread.h"
#include "hubpage/radiosrules.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

class HubPageModel;
Q_MOC_INCLUDE("hubpage/hubpagemodel.h")

class HubRadioSwitch : public QObject
{
    Q_OBJECT

public:
    // The page's switch, made as its child on first use.
    static HubRadioSwitch *of(HubPageModel *page);

    QString mode() const { return m_mode; }
    // Choosing a segment only changes the choice.
    void choose(const QString &mode);
    bool isSwitching() const { return m_switching; }
    // The hub's radio as the page last heard it.
    std::optional<HubRadio> radio() const;
    // The choice differs from the hub's mode.
    bool differs() const;
    // The sentence of the last failed change; empty once a load has settled since.
    QString failure() const { return m_failure; }

    // Applies the chosen mode (see the opening comment). Without a client nothing happens.
    QCoro::Task<> apply();
    // Chooses "both" and applies it.
    QCoro::Task<> retryBoth();

    // How long the hub is given to restart its radios before the page loads again.
    void setSettleWait(std::chrono::milliseconds wait) { m_settleWait = wait; }
    // How that wait is waited (on the boot clock, for the application, by default).
    using Sleep = std::function<QCoro::Task<>(std::chrono::milliseconds)>;
    void setSleep(Sleep sleep) { m_sleep = std::move(sleep); }

signals:
    void changed();
    void failureChanged();

private:
    explicit HubRadioSwitch(HubPageModel *page);
    void followHub();
    void takeLoadedMode();
    void setSwitching(bool switching);
    void setFailure(const QString &failure);

    QPointer<HubPageModel> m_page;
    QString m_mode = radiosrules::kModeAuto;
    std::optional<QString> m_hubMode; // the mode the hub reported last
    bool m_switching = false;
    std::chrono::milliseconds m_settleWait{6000};
    Sleep m_sleep;
    QString m_failure;
};

class RadiosCardModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(HubPageModel *page READ page WRITE setPage NOTIFY pageChanged)
    Q_PROPERTY(RadiosCardTexts texts READ texts CONSTANT)

    // Whether the hub reports its radio at all (the card shows only then).
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString healthLine READ healthLine NOTIFY changed)
    Q_PROPERTY(bool needsAttention READ needsAttention NOTIFY changed)
    Q_PROPERTY(QList<HubFactRow> statusRows READ statusRows NOTIFY changed)
    Q_PROPERTY(bool showsPressure READ showsPressure NOTIFY changed)
    Q_PROPERTY(HubRadioNotice pressureWarning READ pressureWarning NOTIFY changed)
    Q_PROPERTY(bool showsStandDownReport READ showsStandDownReport NOTIFY changed)
    Q_PROPERTY(HubRadioNotice standDownReport READ standDownReport NOTIFY changed)
    Q_PROPERTY(bool canRunBoth READ canRunBoth NOTIFY changed)
    Q_PROPERTY(QList<HubRadioModeOption> modeOptions READ modeOptions NOTIFY changed)
    Q_PROPERTY(QString radioMode READ radioMode WRITE setRadioMode NOTIFY changed)
    // The choice differs from the hub's mode: "Apply" is offered.
    Q_PROPERTY(bool modeDiffers READ modeDiffers NOTIFY changed)
    Q_PROPERTY(bool switching READ isSwitching NOTIFY changed)
    Q_PROPERTY(HubRadioModeExplanation explanation READ explanation NOTIFY changed)
    // The card's failure (shown in the banner above the tab content): empty when none.
    Q_PROPERTY(QString failure READ failure NOTIFY changed)

public:
    explicit RadiosCardModel(QObject *parent = nullptr);

    HubPageModel *page() const { return m_page; }
    void setPage(HubPageModel *page);
    static RadiosCardTexts texts() { return {}; }

    bool shown() const { return radio().has_value(); }
    QString healthLine() const;
    bool needsAttention() const;
    QList<HubFactRow> statusRows() const;
    bool showsPressure() const;
    HubRadioNotice pressureWarning() const;
    bool showsStandDownReport() const;
    HubRadioNotice standDownReport() const;
    bool canRunBoth() const;
    QList<HubRadioModeOption> modeOptions() const;
    QString radioMode() const;
    void setRadioMode(const QString &mode);
    bool modeDiffers() const;
    bool isSwitching() const;
    HubRadioModeExplanation explanation() const;
    QString failure() const { return m_switch ? m_switch->failure() : QString(); }

    Q_INVOKABLE void applyRadioMode();
    Q_INVOKABLE void retryBothRadios();

    HubRadioSwitch *radioSwitch() const { return m_switch; }

signals:
    void pageChanged();
    void changed();

private:
    std::optional<HubRadio> radio() const;
    std::optional<HubZigbeeStatus> zigbee() const;

    QPointer<HubPageModel> m_page;
    QPointer<HubRadioSwitch> m_switch;
};
