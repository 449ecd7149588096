#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QDBusVariant;

// The desktop's appearance (light or dark) and its reduce-motion wish, as the
// design tokens follow them.
//
// Sources, strongest first:
//  - the overrides (CORVEL_APPEARANCE=light|dark, CORVEL_REDUCE_MOTION=1|0), fixed for
//    the life of the process; tests and screenshots rely on them;
//  - the XDG desktop portal's settings ("org.freedesktop.appearance" "color-scheme",
//    "org.gnome.desktop.interface" "enable-animations"), read once and then followed
//    live through SettingChanged;
//  - for the appearance only: the lightness of the application palette's window colour,
//    re-read whenever that palette changes.
// The object answers at once with the fallback and switches when the portal replies.
class DesktopSettings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool dark READ isDark NOTIFY darkChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY reduceMotionChanged)
    // The desktop's choice for a double click on a title bar ("org.gnome.desktop.wm.preferences"
    // "action-double-click-titlebar": "toggle-maximize", "minimize", "none", …); empty when the
    // portal does not say.
    Q_PROPERTY(QString titleBarDoubleClick READ titleBarDoubleClick NOTIFY titleBarDoubleClickChanged)

public:
    struct Options
    {
        QString appearanceOverride;   // "light", "dark" or empty
        QString reduceMotionOverride; // "1"/"true", "0"/"false" or empty
        std::optional<QDBusConnection> bus; // the session bus of the portal; none: no portal
        QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
        int portalTimeoutMs = 2000;
        // Whether the toolkit's own palette looks dark; defaults to the window colour's lightness.
        std::function<bool()> paletteLooksDark;
    };

    // Options read from the process environment, with the session bus.
    static Options optionsFromEnvironment();

    explicit DesktopSettings(Options options, QObject *parent = nullptr);
    ~DesktopSettings() override;

    // The process-wide settings: the app's own (DesignObjects, made in main), else, for test
    // programs and tools that load the design module alone, one made from the environment on
    // first use and kept until the application object goes.
    static DesktopSettings *instance();
    static void setShared(DesktopSettings *settings);

    bool isDark() const { return m_dark; }
    bool reduceMotion() const { return m_reduceMotion; }
    QString titleBarDoubleClick() const { return m_titleBarDoubleClick; }

    // Where the current appearance came from; for diagnostics and tests.
    enum class Source { Override, Portal, Palette };
    Q_ENUM(Source)
    Source appearanceSource() const { return m_appearanceSource; }

    // Resolves when the first read of the portal has finished (answered or not).
    QCoro::Task<> ready();

signals:
    void darkChanged();
    void reduceMotionChanged();
    void titleBarDoubleClickChanged();
    void portalRead();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    QCoro::Task<> readPortal();
    QCoro::Task<std::optional<QVariant>> readSetting(QString group, QString key);
    void applyColorScheme(uint scheme);
    void applyEnableAnimations(bool enabled);
    void setDark(bool dark, Source source);
    void setReduceMotion(bool reduce);
    void setTitleBarDoubleClick(const QString &action);
    bool paletteLooksDark() const;

    Options m_options;
    bool m_dark = false;
    bool m_reduceMotion = false;
    bool m_appearanceFixed = false;
    bool m_motionFixed = false;
    bool m_portalHasScheme = false;
    bool m_portalDone = false;
    Source m_appearanceSource = Source::Palette;
    QString m_titleBarDoubleClick;
};
