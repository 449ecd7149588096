#pragma once

// WizardPanelHead: what heads the focus panel of a wizard page, whichever page shows it: its
// icon, its tone (a FocusTone), its title and its message. Pages work it out in their rules and
// hand it to the view as one value.

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

struct WizardPanelHead
{
    Q_GADGET
    QML_VALUE_TYPE(wizardPanelHead)
    Q_PROPERTY(QString icon MEMBER icon CONSTANT)
    Q_PROPERTY(int tone MEMBER tone CONSTANT)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString message MEMBER message CONSTANT)

public:
    QString icon;
    int tone = 0;
    QString title;
    QString message;
    friend bool operator==(const WizardPanelHead &, const WizardPanelHead &) = default;
};

Q_DECLARE_METATYPE(WizardPanelHead)
