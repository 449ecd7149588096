#pragma once

#include <QHashFunctions>
#include <QMetaType>
#include <QString>

#include <optional>

// A serial device on a Pi, as the preflight check lists it: a possible Zigbee
// radio. Identified by its path when shown in a list.
struct SerialDevice
{
    Q_GADGET
    Q_PROPERTY(QString path MEMBER path CONSTANT)
    Q_PROPERTY(QString usbIDs READ usbIDsText CONSTANT)
    Q_PROPERTY(Confidence confidence MEMBER confidence CONSTANT)
    Q_PROPERTY(QString displayName READ displayName CONSTANT)

public:
    // Whether the path or the USB id names a known Zigbee radio.
    enum Confidence { Coordinator, Unidentified };
    Q_ENUM(Confidence)

    QString path;                  // under /dev/serial/by-id/, or a /dev/ttyUSB or /dev/ttyACM name
    std::optional<QString> usbIDs; // "vendor:product" in hex, when the machine reported them
    Confidence confidence = Unidentified;

    QString usbIDsText() const { return usbIDs.value_or(QString()); }
    QString displayName() const { return displayName(path); }

    // A path that names a radio, or a USB id of a known coordinator (compared in
    // lower case). A generic USB-serial bridge is no proof either way.
    static Confidence confidenceOf(const QString &path, const std::optional<QString> &usbIDs);
    // The last path component; for a by-id link, the maker and product words with
    // the "usb-" prefix, the interface suffix and trailing serial numbers dropped.
    static QString displayName(const QString &path);
    // Six or more characters, all digits, or all hexadecimal with at least one digit.
    static bool looksLikeSerialNumber(QStringView part);
    // USB ids of the generic USB-serial bridge chips many radios (and other devices) use.
    static bool isGenericBridge(const QString &usbIDs);

    friend bool operator==(const SerialDevice &, const SerialDevice &) = default;
};

size_t qHash(const SerialDevice &device, size_t seed = 0);

Q_DECLARE_METATYPE(SerialDevice)
