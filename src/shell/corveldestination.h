#pragma once

// CorvelDestination: what the main window shows. A saved hub by its id, the set-up wizard, or
// one of the two placeholder pages of announced features.

#include <QHash>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The kinds of destination, for QML as `DestinationKind.Hub`, ….
namespace DestinationKind {
Q_NAMESPACE
QML_ELEMENT
enum Kind { Hub, SetupHub, DeviceCorvel, Integrations };
Q_ENUM_NS(Kind)
} // namespace DestinationKind

struct CorvelDestination
{
    DestinationKind::Kind kind = DestinationKind::SetupHub;
    QString hubID; // only for `Hub`; empty otherwise

    static CorvelDestination hub(const QString &id) { return {DestinationKind::Hub, id}; }
    static CorvelDestination setupHub() { return {DestinationKind::SetupHub, {}}; }
    static CorvelDestination deviceCorvel() { return {DestinationKind::DeviceCorvel, {}}; }
    static CorvelDestination integrations() { return {DestinationKind::Integrations, {}}; }

    bool isHub() const { return kind == DestinationKind::Hub; }

    friend bool operator==(const CorvelDestination &a, const CorvelDestination &b)
    {
        return a.kind == b.kind && (a.kind != DestinationKind::Hub || a.hubID == b.hubID);
    }
    friend size_t qHash(const CorvelDestination &d, size_t seed = 0)
    {
        return qHashMulti(seed, int(d.kind), d.kind == DestinationKind::Hub ? d.hubID : QString());
    }
};

Q_DECLARE_METATYPE(CorvelDestination)
