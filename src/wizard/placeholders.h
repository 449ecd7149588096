#pragma once

// What a stage shows until its own page is built: a title that names the page, a line saying
// what it was given, and the journey header the page will have.

#include "wizard/wizardstage.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class Placeholders : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString backText READ backText CONSTANT)

public:
    using QObject::QObject;

    static QString backText() { return QStringLiteral("Back"); }
    Q_INVOKABLE static QString title(const WizardStage &stage);
    Q_INVOKABLE static QString subtitle(const WizardStage &stage);
    Q_INVOKABLE static bool showsJourney(const WizardStage &stage);
    Q_INVOKABLE static int journey(const WizardStage &stage);
    Q_INVOKABLE static int currentStep(const WizardStage &stage);
    Q_INVOKABLE static bool allDone(const WizardStage &stage);
};
