#pragma once

// FeedbackModel: the lasting state of the feedback path, one per process.
//
// `openHub` holds the facts of the saved hub the main window shows; the main window's
// RootController writes it whenever they change and clears it when the window goes. Readers take
// the value when they need it; the model does not announce changes.

#include "shell/feedback.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QQmlEngine;
class QJSEngine;

class FeedbackModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // No default constructor: QML would make a second model with it instead of taking the app's.
    explicit FeedbackModel(QObject *parent);

    const std::optional<FeedbackHub> &openHub() const { return m_openHub; }
    void setOpenHub(std::optional<FeedbackHub> hub) { m_openHub = std::move(hub); }

    static void setShared(FeedbackModel *model);
    static FeedbackModel *create(QQmlEngine *, QJSEngine *);

private:
    std::optional<FeedbackHub> m_openHub;
};
