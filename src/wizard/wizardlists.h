#pragma once

// The lists of value types that wizard pages hand to QML, registered as QML sequences: a view
// reads their length, indexes them and hands them to a Repeater as it would an array, and each
// element is the typed value.

#include "wizard/piinstallrules.h"
#include "wizard/setupjourney.h"

#include <QList>
#include <QtQml/qqml.h>

struct PiInstallFactList
{
    Q_GADGET
    QML_FOREIGN(QList<PiInstallFact>)
    QML_ANONYMOUS
    QML_SEQUENTIAL_CONTAINER(PiInstallFact)
};

struct PiRadioChoiceList
{
    Q_GADGET
    QML_FOREIGN(QList<PiRadioChoice>)
    QML_ANONYMOUS
    QML_SEQUENTIAL_CONTAINER(PiRadioChoice)
};

struct RailStepList
{
    Q_GADGET
    QML_FOREIGN(QList<RailStep>)
    QML_ANONYMOUS
    QML_SEQUENTIAL_CONTAINER(RailStep)
};
