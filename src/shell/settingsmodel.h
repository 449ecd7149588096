#pragma once

// SettingsModel: the texts and the live "Last checked …" line of the settings window, over the
// shared CorvelUpdater. The window keeps no update state of its own: the switches show the
// updater's values and write only through it.
//
// The last-checked line is told relative to the clock and redrawn every 60 s from the moment
// the model is made (interval and clock injectable), so it lags the clock by at most 60 s.

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <optional>

class CorvelUpdater;
Q_MOC_INCLUDE("shell/corvelupdater.h")

class SettingsModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(CorvelUpdater *updater READ updater WRITE setUpdater NOTIFY updaterChanged)
    Q_PROPERTY(QString lastCheckedText READ lastCheckedText NOTIFY lastCheckedTextChanged)
    Q_PROPERTY(QString versionLine READ versionLine NOTIFY updaterChanged)
    // The updater's values for the window; all false without an updater (one handed in by a
    // caller may go before the window).
    Q_PROPERTY(bool isAvailable READ isAvailable NOTIFY updaterChanged)
    Q_PROPERTY(bool checksAutomatically READ checksAutomatically NOTIFY valuesChanged)
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY valuesChanged)
    // The second switch shows on only while both automatic settings are on.
    Q_PROPERTY(bool installSwitchOn READ installSwitchOn NOTIFY valuesChanged)
    Q_PROPERTY(QString heading READ heading CONSTANT)
    Q_PROPERTY(QString checkTitle READ checkTitle CONSTANT)
    Q_PROPERTY(QString checkDetail READ checkDetail CONSTANT)
    Q_PROPERTY(QString installTitle READ installTitle CONSTANT)
    Q_PROPERTY(QString installDetail READ installDetail CONSTANT)
    Q_PROPERTY(QString checkNowTitle READ checkNowTitle CONSTANT)
    Q_PROPERTY(QString unavailableText READ unavailableText CONSTANT)

public:
    explicit SettingsModel(QObject *parent = nullptr);

    CorvelUpdater *updater() const { return m_updater; }
    void setUpdater(CorvelUpdater *updater);

    // "Not checked yet", or "Last checked " and the time relative to `now`.
    static QString lastCheckedText(const std::optional<QDateTime> &lastChecked, const QDateTime &now);
    QString lastCheckedText() const;
    QString versionLine() const;
    bool isAvailable() const;
    bool checksAutomatically() const;
    bool canCheckForUpdates() const;
    bool installSwitchOn() const;

    QString heading() const;
    QString checkTitle() const;
    QString checkDetail() const;
    QString installTitle() const;
    QString installDetail() const;
    QString checkNowTitle() const;
    QString unavailableText() const;

    // The switches and the button: each goes to the updater, which does nothing without an
    // update engine.
    Q_INVOKABLE void setChecksAutomatically(bool on);
    Q_INVOKABLE void setInstallsAutomatically(bool on);
    Q_INVOKABLE void checkNow();

    void setClock(std::function<QDateTime()> now);
    void setRefreshInterval(std::chrono::milliseconds interval) { m_refresh.setInterval(interval); }

signals:
    void updaterChanged();
    void lastCheckedTextChanged();
    void valuesChanged();

private:
    QPointer<CorvelUpdater> m_updater;
    std::function<QDateTime()> m_now;
    QTimer m_refresh;
};
