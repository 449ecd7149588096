/*
 * Tracks dark mode, reduced motion and the title bar's double-click action from overrides, the
 * desktop portal and the application palette. The constructor settles a first value synchronously,
 * subscribes to portal changes and starts an asynchronous read. Replies and later change signals
 * go through the same apply functions, which emit only on a real change. An override fixes its
 * value for the object's lifetime, and the palette decides the appearance while the portal states
 * no preference. Callers that need the portal's first answers await ready().
 */
#include "design/desktopsettings.h"

#include "design/designlog.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QPointer>

#include <qcoro/qcorodbus.h>
#include <qcoro/qcorosignal.h>

namespace {

const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString kColorSchemeKey = QStringLiteral("color-scheme");
const QString kInterfaceGroup = QStringLiteral("org.gnome.desktop.interface");
const QString kAnimationsKey = QStringLiteral("enable-animations");
const QString kWindowManagerGroup = QStringLiteral("org.gnome.desktop.wm.preferences");
const QString kDoubleClickKey = QStringLiteral("action-double-click-titlebar");

// Portal values arrive wrapped in one or two D-Bus variants (Read answers v(v(u)),
// SettingChanged carries v(u)).
QVariant unwrap(QVariant value)
{
    // Looping handles either depth: v(v(u)) and v(u) both end as the plain number.
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

std::optional<bool> parseFlag(const QString &text)
{
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("1") || t == QLatin1String("true") || t == QLatin1String("yes"))
        return true;
    if (t == QLatin1String("0") || t == QLatin1String("false") || t == QLatin1String("no"))
        return false;
    // Empty or unknown text counts as no override, so the portal's value applies.
    return std::nullopt;
}

} // namespace

DesktopSettings::Options DesktopSettings::optionsFromEnvironment()
{
    Options options;
    options.appearanceOverride = qEnvironmentVariable("CORVEL_APPEARANCE");
    options.reduceMotionOverride = qEnvironmentVariable("CORVEL_REDUCE_MOTION");
    QDBusConnection bus = QDBusConnection::sessionBus();
    // With no session bus the option stays unset, and the constructor then skips the portal
    // altogether.
    if (bus.isConnected())
        options.bus = bus;
    return options;
}

DesktopSettings::DesktopSettings(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    const QString appearance = m_options.appearanceOverride.trimmed().toLower();
    if (appearance == QLatin1String("dark") || appearance == QLatin1String("light")) {
        m_dark = appearance == QLatin1String("dark");
        m_appearanceFixed = true;
        m_appearanceSource = Source::Override;
    } else {
        if (!appearance.isEmpty())
            qCWarning(lcDesign) << "CORVEL_APPEARANCE must be light or dark; ignoring"
                                << m_options.appearanceOverride;
        // A first guess, so the appearance is usable before the portal has answered.
        m_dark = paletteLooksDark();
        m_appearanceSource = Source::Palette;
    }

    if (const auto reduce = parseFlag(m_options.reduceMotionOverride)) {
        m_reduceMotion = *reduce;
        m_motionFixed = true;
    }

    // Palette changes arrive as events on the application object, and matter only while the
    // appearance may change.
    if (!m_appearanceFixed && qApp)
        qApp->installEventFilter(this);

    if (m_options.bus && !(m_appearanceFixed && m_motionFixed)) {
        // Subscribed before the first read, so a change made while the read is under way is not
        // missed. The slot is looked up by this text, so its signature must match the declaration.
        m_options.bus->connect(m_options.portalService, kPortalPath, kSettingsInterface,
                               QStringLiteral("SettingChanged"), this,
                               SLOT(onSettingChanged(QString, QString, QDBusVariant)));
        readPortal();
    } else {
        m_portalDone = true;
    }
}

DesktopSettings::~DesktopSettings() = default;

namespace {
// Becomes null by itself if the object is destroyed while still shared.
QPointer<DesktopSettings> sharedSettings;
} // namespace

void DesktopSettings::setShared(DesktopSettings *settings)
{
    sharedSettings = settings;
}

DesktopSettings *DesktopSettings::instance()
{
    if (sharedSettings)
        return sharedSettings;
    // Parented to the application so it goes away with it; made on the main thread.
    static QPointer<DesktopSettings> settings;
    // Made again if the earlier one was destroyed with its application object.
    if (!settings)
        settings = new DesktopSettings(optionsFromEnvironment(), QCoreApplication::instance());
    return settings;
}

QCoro::Task<> DesktopSettings::ready()
{
    // portalRead is emitted once, so waiting for it after the read has finished would never
    // resume.
    if (m_portalDone)
        co_return;
    co_await qCoro(this, &DesktopSettings::portalRead);
}

// The arguments are taken by value because the coroutine outlives the call expression. It needs
// the bus to be set, which holds because readPortal starts only then. No member is touched after
// the await, so the object may be destroyed meanwhile.
QCoro::Task<std::optional<QVariant>> DesktopSettings::readSetting(QString group, QString key)
{
    QDBusMessage call = QDBusMessage::createMethodCall(m_options.portalService, kPortalPath,
                                                       kSettingsInterface,
                                                       QStringLiteral("Read"));
    call << group << key;
    const QDBusMessage reply =
        co_await m_options.bus->asyncCall(call, m_options.portalTimeoutMs);
    // An error, a timeout or an empty reply yields no value, and the caller keeps what it has.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        qCDebug(lcDesign) << "portal setting" << group << key << "not readable:"
                          << reply.errorName();
        co_return std::nullopt;
    }
    co_return unwrap(reply.arguments().constFirst());
}

QCoro::Task<> DesktopSettings::readPortal()
{
    // The object can be destroyed during any await, so the pointer is checked after each one
    // before a member is used. The reads run one after another, so a silent portal can delay the
    // end by up to three timeouts.
    QPointer<DesktopSettings> self(this);
    if (!m_appearanceFixed) {
        const auto scheme = co_await readSetting(kAppearanceGroup, kColorSchemeKey);
        if (!self)
            co_return;
        if (scheme && scheme->canConvert<uint>())
            applyColorScheme(scheme->toUInt());
    }
    if (!m_motionFixed) {
        const auto animations = co_await readSetting(kInterfaceGroup, kAnimationsKey);
        if (!self)
            co_return;
        // The exact type is required because QVariant would also convert other types, turning a
        // string such as "no" into true.
        if (animations && animations->metaType() == QMetaType::fromType<bool>())
            applyEnableAnimations(animations->toBool());
    }
    // This setting has no override, so it is read whenever the portal is used.
    const auto doubleClick = co_await readSetting(kWindowManagerGroup, kDoubleClickKey);
    if (!self)
        co_return;
    if (doubleClick && doubleClick->metaType() == QMetaType::fromType<QString>())
        setTitleBarDoubleClick(doubleClick->toString());
    // Set before the signal, so a listener that calls ready() returns at once.
    m_portalDone = true;
    emit portalRead();
}

void DesktopSettings::onSettingChanged(const QString &group, const QString &key,
                                       const QDBusVariant &value)
{
    const QVariant v = unwrap(value.variant());
    // The fixed flags are checked here too, since the subscription exists when only one of the two
    // values is overridden.
    if (group == kAppearanceGroup && key == kColorSchemeKey && !m_appearanceFixed) {
        if (v.canConvert<uint>())
            applyColorScheme(v.toUInt());
    } else if (group == kInterfaceGroup && key == kAnimationsKey && !m_motionFixed) {
        if (v.metaType() == QMetaType::fromType<bool>())
            applyEnableAnimations(v.toBool());
    } else if (group == kWindowManagerGroup && key == kDoubleClickKey) {
        if (v.metaType() == QMetaType::fromType<QString>())
            setTitleBarDoubleClick(v.toString());
    }
}

void DesktopSettings::setTitleBarDoubleClick(const QString &action)
{
    if (action == m_titleBarDoubleClick)
        return;
    m_titleBarDoubleClick = action;
    emit titleBarDoubleClickChanged();
}

void DesktopSettings::applyColorScheme(uint scheme)
{
    // 1: prefers dark, 2: prefers light, anything else: no preference.
    if (scheme == 1 || scheme == 2) {
        m_portalHasScheme = true;
        setDark(scheme == 1, Source::Portal);
    } else {
        // Going from 1 to 0 hands the decision back to the palette, and clearing the flag lets
        // eventFilter follow palette changes again.
        m_portalHasScheme = false;
        setDark(paletteLooksDark(), Source::Palette);
    }
}

void DesktopSettings::applyEnableAnimations(bool enabled)
{
    setReduceMotion(!enabled);
}

void DesktopSettings::setDark(bool dark, Source source)
{
    // The source is recorded even when the value stays the same, as when the portal confirms the
    // palette's guess. No signal is sent then.
    m_appearanceSource = source;
    if (m_dark == dark)
        return;
    m_dark = dark;
    emit darkChanged();
}

void DesktopSettings::setReduceMotion(bool reduce)
{
    if (m_reduceMotion == reduce)
        return;
    m_reduceMotion = reduce;
    emit reduceMotionChanged();
}

bool DesktopSettings::paletteLooksDark() const
{
    if (m_options.paletteLooksDark)
        return m_options.paletteLooksDark();
    // Without a GUI application there is no palette to ask, so the answer is light.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return false;
    // A window colour of lightness 0.2 reads as dark, and exactly 0.5 as light.
    return QGuiApplication::palette().color(QPalette::Window).lightnessF() < 0.5;
}

bool DesktopSettings::eventFilter(QObject *watched, QEvent *event)
{
    // A filter on the application object also sees events meant for other objects, hence the check
    // on `watched`. The event is only observed and goes on to the base class.
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange
        && !m_appearanceFixed && !m_portalHasScheme) {
        setDark(paletteLooksDark(), Source::Palette);
    }
    return QObject::eventFilter(watched, event);
}
