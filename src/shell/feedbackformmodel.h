#pragma once

// FeedbackFormModel: the feedback window's form — its draft, phase, status note and send step.
//
// The window's QML makes one over the shared FeedbackModel, calls appear() when it comes on
// screen and disappear() when it goes, and binds the fields both ways. Every change of the draft
// is copied into FeedbackModel at once; a change in the failed phase returns the form to writing.
//
// Phases: writing → sending (send()) → sent (the service took it) or failed (its sentence shows,
// the draft stays). After sent the form asks to close (closeRequested) 1.5 s later unless it went
// off screen first. The request itself belongs to FeedbackModel, so a window closed mid-send does
// not drop it (see there).
//
// Status note, first match: the failure's sentence; after a send, the thank-you; a message over
// 20000 units after trimming; an implausible reply address once the user has left its field.

#include "shell/feedback.h"
#include "shell/feedbackclient.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <optional>

class FeedbackModel;
Q_MOC_INCLUDE("shell/feedbackmodel.h")

namespace FeedbackPhase {
Q_NAMESPACE
QML_ELEMENT
enum Phase { Writing, Sending, Sent, Failed };
Q_ENUM_NS(Phase)
} // namespace FeedbackPhase

class FeedbackFormModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(FeedbackModel *model READ model WRITE setModel NOTIFY modelChanged)
    // 0: an idea, 1: a problem.
    Q_PROPERTY(int kind READ kind WRITE setKind NOTIFY draftChanged)
    Q_PROPERTY(QString message READ message WRITE setMessage NOTIFY draftChanged)
    Q_PROPERTY(bool requestsReply READ requestsReply WRITE setRequestsReply NOTIFY draftChanged)
    Q_PROPERTY(QString replyEmail READ replyEmail WRITE setReplyEmail NOTIFY draftChanged)
    Q_PROPERTY(bool emailFocused READ emailFocused WRITE setEmailFocused NOTIFY emailFocusedChanged)
    Q_PROPERTY(FeedbackPhase::Phase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(bool hasStatusNote READ hasStatusNote NOTIFY noteChanged)
    Q_PROPERTY(QString statusNote READ statusNote NOTIFY noteChanged)
    Q_PROPERTY(QString statusSymbol READ statusSymbol NOTIFY noteChanged)
    Q_PROPERTY(bool statusIsWarning READ statusIsWarning NOTIFY noteChanged)
    Q_PROPERTY(bool showsEmailHint READ showsEmailHint NOTIFY noteChanged)
    Q_PROPERTY(bool canSend READ canSend NOTIFY noteChanged)
    Q_PROPERTY(QString sendTitle READ sendTitle NOTIFY phaseChanged)
    Q_PROPERTY(QString messagePrompt READ messagePrompt NOTIFY draftChanged)
    Q_PROPERTY(QString heading READ heading CONSTANT)
    Q_PROPERTY(QString subheading READ subheading CONSTANT)
    Q_PROPERTY(QString kindLabel READ kindLabel CONSTANT)
    Q_PROPERTY(QString ideaLabel READ ideaLabel CONSTANT)
    Q_PROPERTY(QString problemLabel READ problemLabel CONSTANT)
    Q_PROPERTY(QString replyTitle READ replyTitle CONSTANT)
    Q_PROPERTY(QString replyDetail READ replyDetail CONSTANT)
    Q_PROPERTY(QString emailPrompt READ emailPrompt CONSTANT)
    Q_PROPERTY(QString privacyNote READ privacyNote CONSTANT)
    Q_PROPERTY(QString emailUsLead READ emailUsLead CONSTANT)
    Q_PROPERTY(QString supportAddress READ supportAddress CONSTANT)
    Q_PROPERTY(QString emailUsAccessibleName READ emailUsAccessibleName CONSTANT)
    Q_PROPERTY(QString sendTooltip READ sendTooltip CONSTANT)

public:
    explicit FeedbackFormModel(QObject *parent = nullptr);
    ~FeedbackFormModel() override;

    FeedbackModel *model() const { return m_model; }
    void setModel(FeedbackModel *model);

    const FeedbackDraft &draft() const { return m_draft; }
    int kind() const { return int(m_draft.kind); }
    QString message() const { return m_draft.message; }
    bool requestsReply() const { return m_draft.requestsReply; }
    QString replyEmail() const { return m_draft.replyEmail; }
    void setKind(int kind);
    void setMessage(const QString &message);
    void setRequestsReply(bool on);
    void setReplyEmail(const QString &email);
    bool emailFocused() const { return m_emailFocused; }
    void setEmailFocused(bool focused);

    FeedbackPhase::Phase phase() const { return m_phase; }
    std::optional<FeedbackFailure> failure() const { return m_failure; }
    bool hasStatusNote() const { return !statusNote().isEmpty(); }
    QString statusNote() const;
    QString statusSymbol() const;
    bool statusIsWarning() const;
    bool showsEmailHint() const;
    bool canSend() const;
    QString sendTitle() const;
    QString messagePrompt() const;

    QString heading() const;
    QString subheading() const;
    // What the kind pills are called, for a screen reader.
    QString kindLabel() const;
    QString ideaLabel() const;
    QString problemLabel() const;
    QString replyTitle() const;
    QString replyDetail() const;
    QString emailPrompt() const;
    QString privacyNote() const;
    QString emailUsLead() const;
    QString supportAddress() const;
    QString emailUsAccessibleName() const;
    QString sendTooltip() const;

    // The form came on screen: the draft becomes the kept one, the phase writing (or sending,
    // while the model still sends what an earlier window handed it).
    Q_INVOKABLE void appear();
    // The form goes off screen: after a send, or with a blank message, the kept draft is emptied;
    // otherwise it keeps this draft. The delayed close is cancelled.
    Q_INVOKABLE void disappear();
    // Send pressed (or Ctrl+Return): only while canSend.
    Q_INVOKABLE void send();
    // Opens the support address with the mail program.
    Q_INVOKABLE void emailUs() const;

    // How long the thank-you stays before the window closes (1.5 s).
    void setCloseDelay(std::chrono::milliseconds delay) { m_closeTimer.setInterval(delay); }

signals:
    void modelChanged();
    void draftChanged();
    void emailFocusedChanged();
    void phaseChanged();
    void noteChanged();
    void closeRequested();

private:
    void draftEdited();
    void setPhase(FeedbackPhase::Phase phase, std::optional<FeedbackFailure> failure = std::nullopt);
    void sendFinished();

    QPointer<FeedbackModel> m_model;
    FeedbackDraft m_draft;
    bool m_emailFocused = false;
    FeedbackPhase::Phase m_phase = FeedbackPhase::Writing;
    std::optional<FeedbackFailure> m_failure;
    bool m_onScreen = false;
    QTimer m_closeTimer;
    QMetaObject::Connection m_sendWatch;
};
