#pragma once

// The rules of the radios card ("What this hub can talk to") as pure functions of the hub's
// reported radio and Zigbee state: the health line, the status rows, the memory-pressure warning,
// the stand-down report, the mode options and the explanation of a mode. RadiosCardModel applies
// them; the tests check them as tables.

#include "records/hubinfo.h"
#include "records/status.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

// One fact with a glyph: a symbol name, a sentence and a FactRowTone (design).
struct HubFactRow
{
    Q_GADGET
    QML_VALUE_TYPE(hubFactRow)
    Q_PROPERTY(QString icon MEMBER icon CONSTANT)
    Q_PROPERTY(QString text MEMBER text CONSTANT)
    Q_PROPERTY(int tone MEMBER tone CONSTANT)
public:
    QString icon;
    QString text;
    int tone = 0;
    friend bool operator==(const HubFactRow &, const HubFactRow &) = default;
};

// One segment of the radio mode picker.
struct HubRadioModeOption
{
    Q_GADGET
    QML_VALUE_TYPE(hubRadioModeOption)
    Q_PROPERTY(QString value MEMBER value CONSTANT)
    Q_PROPERTY(QString label MEMBER label CONSTANT)
public:
    QString value;
    QString label;
    friend bool operator==(const HubRadioModeOption &, const HubRadioModeOption &) = default;
};

// A warning block of the card: its head row, the sentences under it and the hub's detail
// (already made a sentence; empty when the hub sent none).
struct HubRadioNotice
{
    Q_GADGET
    QML_VALUE_TYPE(hubRadioNotice)
    Q_PROPERTY(HubFactRow head MEMBER head CONSTANT)
    Q_PROPERTY(QStringList lines MEMBER lines CONSTANT)
    Q_PROPERTY(QString detail MEMBER detail CONSTANT)
public:
    HubFactRow head;
    QStringList lines;
    QString detail;
    friend bool operator==(const HubRadioNotice &, const HubRadioNotice &) = default;
};

// The explanation of a radio mode: its title, then " — " and the text.
struct HubRadioModeExplanation
{
    Q_GADGET
    QML_VALUE_TYPE(hubRadioModeExplanation)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString text MEMBER text CONSTANT)
public:
    QString title;
    QString text;
    friend bool operator==(const HubRadioModeExplanation &, const HubRadioModeExplanation &) = default;
};

struct HubFactRowList
{
    Q_GADGET
    QML_FOREIGN(QList<HubFactRow>)
    QML_ANONYMOUS
    QML_SEQUENTIAL_CONTAINER(HubFactRow)
};

struct HubRadioModeOptionList
{
    Q_GADGET
    QML_FOREIGN(QList<HubRadioModeOption>)
    QML_ANONYMOUS
    QML_SEQUENTIAL_CONTAINER(HubRadioModeOption)
};

// The card's fixed texts.
struct RadiosCardTexts
{
    Q_GADGET
    QML_VALUE_TYPE(radiosCardTexts)
    Q_PROPERTY(QString bothAtOnce MEMBER bothAtOnce CONSTANT)
    Q_PROPERTY(QString restartNote MEMBER restartNote CONSTANT)
    Q_PROPERTY(QString keepsPaired MEMBER keepsPaired CONSTANT)
    Q_PROPERTY(QString apply MEMBER apply CONSTANT)
    Q_PROPERTY(QString switching MEMBER switching CONSTANT)
    Q_PROPERTY(QString tryBoth MEMBER tryBoth CONSTANT)
    Q_PROPERTY(QString modePicker MEMBER modePicker CONSTANT)
public:
    QString bothAtOnce = QStringLiteral("This board runs both radios at once, so there is nothing to choose here.");
    QString restartNote = QStringLiteral("The hub is restarting to apply this, so it goes quiet for a few seconds.");
    QString keepsPaired = QStringLiteral(
        "Switching keeps everything paired: devices on the radio you turn off show as offline until you switch back.");
    QString apply = QStringLiteral("Apply");
    QString switching = QStringLiteral("Switching…");
    QString tryBoth = QStringLiteral("Try both radios again");
    QString modePicker = QStringLiteral("Radio mode");
};

namespace radiosrules {

inline const QString kModeAuto = QStringLiteral("auto");
inline const QString kModeBoth = QStringLiteral("both");

// An optional flag counts only when present and true.
inline bool isSet(const std::optional<bool> &flag) { return flag.value_or(false); }

// The stand-down report shows: the hub holds a radio off and nobody has acknowledged it.
bool showsStandDownReport(const HubRadio &radio);
// Any Zigbee problem, the stand-down report, pressure about to stand a radio down, or a one-radio
// board whose Zigbee is not connected while the radio is not Matter's.
bool needsAttention(const HubRadio &radio, const std::optional<HubZigbeeStatus> &zigbee);
QString healthLine(const HubRadio &radio, const std::optional<HubZigbeeStatus> &zigbee);
HubFactRow zigbeeStatusRow(const HubZigbeeStatus &zigbee, const HubRadio &radio);
// Zigbee (when the hub reports it), Matter, and Wi-Fi and MQTT, in this order.
QList<HubFactRow> statusRows(const HubRadio &radio, const std::optional<HubZigbeeStatus> &zigbee);

// The hub's detail as a sentence: its first character upper case, the rest as sent, then ".".
QString detailSentence(const QString &detail);
HubRadioNotice memoryPressureWarning(const HubRadioPressure &pressure);
HubRadioNotice radioStandDownReport(const HubRadioStandDown &standDown);

// "auto", "zigbee", "matter", and "both" only when the hub offers it.
QList<HubRadioModeOption> modeOptions(const HubRadio &radio);
// By the chosen mode; a mode this build does not know is explained as "Automatic".
HubRadioModeExplanation radioModeExplanation(const QString &mode);

} // namespace radiosrules

Q_DECLARE_METATYPE(HubFactRow)
Q_DECLARE_METATYPE(HubRadioModeOption)
Q_DECLARE_METATYPE(HubRadioNotice)
Q_DECLARE_METATYPE(HubRadioModeExplanation)
Q_DECLARE_METATYPE(RadiosCardTexts)
