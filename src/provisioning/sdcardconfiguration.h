#pragma once

#include "provisioning/sdcardvolume.h"

#include <QLocale>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <optional>
#include <utility>

// What a Raspberry Pi system card already carries, read from the top-level
// files of its mounted boot partition: the image, its edition and bitness,
// whether it was ever booted, and what the imaging tool's own customisation put
// on it. Reading never changes the card and never fails: a missing, unreadable,
// empty or non-UTF-8 file contributes nothing.
struct SDCardConfiguration
{
    Q_GADGET
    Q_PROPERTY(QString userName READ userNameText CONSTANT)
    Q_PROPERTY(QString hostName READ hostNameText CONSTANT)
    Q_PROPERTY(QString wifiSSID READ wifiSSIDText CONSTANT)
    Q_PROPERTY(QString wifiCountry READ wifiCountryText CONSTANT)
    Q_PROPERTY(bool sshEnabled MEMBER sshEnabled CONSTANT)
    Q_PROPERTY(bool hasImagerCustomisation MEMBER hasImagerCustomisation CONSTANT)
    Q_PROPERTY(QString osDescription READ osDescriptionText CONSTANT)
    Q_PROPERTY(QVariant hasDesktop READ hasDesktopValue CONSTANT)
    Q_PROPERTY(bool neverBooted MEMBER neverBooted CONSTANT)
    Q_PROPERTY(QVariant is64Bit READ is64BitValue CONSTANT)

public:
    std::optional<QString> userName;     // the first account the card creates or defines
    std::optional<QString> hostName;     // set by the imaging tool's customisation
    std::optional<QString> wifiSSID;     // the Wi-Fi network already configured
    std::optional<QString> wifiCountry;  // its regulatory country
    bool sshEnabled = false;             // SSH is switched on at boot
    bool hasImagerCustomisation = false; // a non-empty "firstrun.sh"
    std::optional<QString> osDescription; // "name · edition · built date"; always set by read()
    std::optional<bool> hasDesktop;      // desktop or Lite image, when the build stage tells
    bool neverBooted = false;            // the system's own first-boot hook is still in place
    std::optional<bool> is64Bit;         // when the card tells

    // One pass over the volume's files. The build date is written in `locale`.
    static SDCardConfiguration read(const SDBootVolume &volume, const QLocale &locale = QLocale());

    static QString osDescriptionFor(const SDBootVolume &volume, const QLocale &locale = QLocale());
    static std::optional<bool> is64BitFor(const SDBootVolume &volume);

    // The scanners, over a file's text.
    // key="value" (the quoted form only); the first line with a non-empty value.
    static std::optional<QString> quotedSetting(const QString &key, const QString &text);
    // key=value, quotes and spaces trimmed; the first line with a non-empty value.
    static std::optional<QString> plainSetting(const QString &key, const QString &text);
    // The first quoted argument after `command` on its first uncommented line.
    static std::optional<QString> commandArgument(const QString &command, const QString &text);
    // The network name and country of the customisation script's set_wlan line; an empty name
    // is no network.
    static std::pair<std::optional<QString>, std::optional<QString>> imagerWiFi(const QString &text);
    // The first yyyy-MM-dd word, written with day, full month name and year in `locale`.
    static std::optional<QString> buildDate(const QString &text, const QLocale &locale = QLocale());

    QString userNameText() const { return userName.value_or(QString()); }
    QString hostNameText() const { return hostName.value_or(QString()); }
    QString wifiSSIDText() const { return wifiSSID.value_or(QString()); }
    QString wifiCountryText() const { return wifiCountry.value_or(QString()); }
    QString osDescriptionText() const { return osDescription.value_or(QString()); }
    QVariant hasDesktopValue() const { return hasDesktop ? QVariant(*hasDesktop) : QVariant(); }
    QVariant is64BitValue() const { return is64Bit ? QVariant(*is64Bit) : QVariant(); }

    friend bool operator==(const SDCardConfiguration &, const SDCardConfiguration &) = default;
};

Q_DECLARE_METATYPE(SDCardConfiguration)
