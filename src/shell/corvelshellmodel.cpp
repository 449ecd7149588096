/*
 * Holds the sidebar's visibility in memory and mirrors it to the settings store. The constructor
 * reads the store once; from then on m_visible answers reads, and changes go through
 * setSidebarVisible(). The title and tooltip are computed from m_visible on request, so one signal
 * refreshes all three properties.
 */
#include "shell/corvelshellmodel.h"

#include <QPointer>
#include <QQmlEngine>

using namespace Qt::StringLiterals;

namespace {
// Does not own the model; it turns null when the model is destroyed, and create() tests for that.
QPointer<CorvelShellModel> sharedModel;

// A stored bool, or the text QSettings writes for one in its text formats.
std::optional<bool> readBool(const QVariant &value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        if (text == "true"_L1)
            return true;
        if (text == "false"_L1)
            return false;
    }
    // Other types and spellings, such as the number 1 or "TRUE", count as no value.
    return std::nullopt;
}
} // namespace

CorvelShellModel::CorvelShellModel(std::unique_ptr<QSettings> settings, QObject *parent)
    : QObject(parent), m_settings(std::move(settings))
{
    m_visible = readBool(m_settings->value(QLatin1StringView(settingsKey))).value_or(true);
}

CorvelShellModel::~CorvelShellModel() = default;

void CorvelShellModel::setSidebarVisible(bool visible)
{
    m_settings->setValue(QLatin1StringView(settingsKey), visible);
    m_settings->sync();
    if (visible == m_visible)
        return;
    // Set before the signal, because bindings read the new value while it is being delivered.
    m_visible = visible;
    emit sidebarVisibleChanged();
}

QString CorvelShellModel::sidebarActionTitle() const
{
    return m_visible ? u"Hide Sidebar"_s : u"Show Sidebar"_s;
}

QString CorvelShellModel::sidebarToggleTooltip() const
{
    return sidebarActionTitle() + u" ("_s + QLatin1StringView(sidebarShortcut) + u")"_s;
}

void CorvelShellModel::setShared(CorvelShellModel *model)
{
    sharedModel = model;
}

CorvelShellModel *CorvelShellModel::create(QQmlEngine *engine, QJSEngine *)
{
    // Without an app (a QML tool loading the module) the engine gets a model of its own.
    if (!sharedModel)
        return new CorvelShellModel(std::make_unique<QSettings>(), engine);
    // Otherwise the engine would take ownership of the app's model and delete it.
    QQmlEngine::setObjectOwnership(sharedModel, QQmlEngine::CppOwnership);
    return sharedModel;
}
