#pragma once

// A question a card asks before a change it cannot take back: what ConfirmationDialog.qml shows.
// The card owns the pending change and words it; the dialog shows while `shown` holds and answers
// with confirm or dismiss, and the card clears the pending change in both cases.
//
// A destructive confirmation is drawn in the critical colour and is never the default button:
// Return and Escape then both keep things as they are.

#include <QMetaType>
#include <QString>
#include <QtQml/qqmlregistration.h>

struct HubConfirmation
{
    Q_GADGET
    QML_VALUE_TYPE(hubConfirmation)
    Q_PROPERTY(bool shown MEMBER shown)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString message MEMBER message)
    Q_PROPERTY(QString confirmLabel MEMBER confirmLabel)
    Q_PROPERTY(QString cancelLabel MEMBER cancelLabel)
    Q_PROPERTY(bool destructive MEMBER destructive)

public:
    bool shown = false;
    QString title;
    QString message;
    QString confirmLabel;
    QString cancelLabel = QStringLiteral("Cancel");
    bool destructive = false;

    friend bool operator==(const HubConfirmation &, const HubConfirmation &) = default;
};

Q_DECLARE_METATYPE(HubConfirmation)
