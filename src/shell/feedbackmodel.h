#pragma once

// FeedbackModel: the lasting state of the feedback path, one per process.
//
// - `draft`: what the feedback window shows when it next opens. The form copies every change
//   into it, so a window closed with a message keeps it for the next opening.
// - `openHub`: the facts of the saved hub the main window shows; the main window's
//   RootController writes it whenever they change and clears it when the window goes.
// - Sending: the form hands its report here, and the request belongs to this model, not to the
//   window. Closing the window mid-send does not drop a message on its way; when the service
//   takes it the kept draft is emptied, so the same message is not offered (and sent) again.
//   A window opened while a send runs shows it as sending and learns its outcome.
//
// Readers take `draft` and `openHub` when they need them; only the send announces changes.

#include "shell/feedback.h"
#include "shell/feedbackclient.h"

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
    Q_PROPERTY(bool isSending READ isSending NOTIFY sendingChanged)

public:
    // No default constructor: QML would make a second model with it instead of taking the app's.
    // The client settings are the build's unless the app or a test gives others.
    explicit FeedbackModel(QObject *parent, FeedbackClient::Settings client = FeedbackClient::defaultSettings());

    const std::optional<FeedbackHub> &openHub() const { return m_openHub; }
    void setOpenHub(std::optional<FeedbackHub> hub) { m_openHub = std::move(hub); }

    const FeedbackDraft &draft() const { return m_draft; }
    void setDraft(const FeedbackDraft &draft) { m_draft = draft; }

    const FeedbackClient::Settings &clientSettings() const { return m_client; }
    void setClientSettings(const FeedbackClient::Settings &settings) { m_client = settings; }

    bool isSending() const { return m_sending; }
    // Starts sending the report; false (and nothing sent) while another send runs.
    bool send(const FeedbackReport &report);
    // The outcome of the last finished send; none when the service took it.
    std::optional<FeedbackFailure> lastFailure() const { return m_lastFailure; }

    static void setShared(FeedbackModel *model);
    static FeedbackModel *create(QQmlEngine *, QJSEngine *);

signals:
    void sendingChanged();
    // A send ended; lastFailure() tells how.
    void sendFinished();

private:
    void finish(std::optional<FeedbackFailure> failure);

    std::optional<FeedbackHub> m_openHub;
    FeedbackDraft m_draft;
    FeedbackClient::Settings m_client;
    bool m_sending = false;
    std::optional<FeedbackFailure> m_lastFailure;
};
