#pragma once

// CorvelShellModel: whether the main window shows its sidebar, remembered across launches
// under the settings key "corvel.sidebarVisible".
//
// The first value is the stored one when it reads as a boolean (a stored bool, or the texts
// "true"/"false" that QSettings writes for one in text formats); anything else, or nothing,
// shows the sidebar. Making the model writes nothing; every assignment writes the value, even
// an unchanged one, so the stored value always equals the shown one after the first change.
//
// One per process, on the main thread, shared with QML as the `CorvelShellModel` singleton.

#include <QObject>
#include <QSettings>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QQmlEngine;
class QJSEngine;

class CorvelShellModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool isSidebarVisible READ isSidebarVisible WRITE setSidebarVisible NOTIFY sidebarVisibleChanged)
    // "Hide Sidebar" / "Show Sidebar": the toggle's accessible name and the menu item's title.
    Q_PROPERTY(QString sidebarActionTitle READ sidebarActionTitle NOTIFY sidebarVisibleChanged)
    // The toggle's tooltip, with its shortcut.
    Q_PROPERTY(QString sidebarToggleTooltip READ sidebarToggleTooltip NOTIFY sidebarVisibleChanged)

public:
    static constexpr auto settingsKey = "corvel.sidebarVisible";
    static constexpr auto sidebarShortcut = "Ctrl+Alt+S";

    // Over the given store (the user's QSettings in the app); the model keeps it. No default
    // constructor: QML would make a second model with it instead of taking the app's.
    explicit CorvelShellModel(std::unique_ptr<QSettings> settings, QObject *parent = nullptr);
    ~CorvelShellModel() override;

    bool isSidebarVisible() const { return m_visible; }
    // Writes the value under the key, also when it did not change.
    void setSidebarVisible(bool visible);
    Q_INVOKABLE void toggleSidebar() { setSidebarVisible(!m_visible); }

    QString sidebarActionTitle() const;
    QString sidebarToggleTooltip() const;

    // The instance QML hands out; set by the app before the first window loads.
    static void setShared(CorvelShellModel *model);
    static CorvelShellModel *create(QQmlEngine *, QJSEngine *);

signals:
    void sidebarVisibleChanged();

private:
    std::unique_ptr<QSettings> m_settings;
    bool m_visible = true;
};
