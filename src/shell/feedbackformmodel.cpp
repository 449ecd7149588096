/*
 * Holds the draft being edited and moves the form through its phases. The draft setters ignore
 * unchanged values and otherwise go through draftEdited(), which copies the draft to the shared
 * model and refreshes what depends on it. send() hands a report to that model, and sendFinished()
 * reads the outcome back. Phase and failure are changed only in setPhase(), which also runs the
 * close timer. Setting a model does not load its draft; appear() does, so the model has to be set
 * first.
 */
#include "shell/feedbackformmodel.h"

#include "design/links.h"
#include "shell/feedbackmodel.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

FeedbackFormModel::FeedbackFormModel(QObject *parent) : QObject(parent)
{
    m_closeTimer.setSingleShot(true);
    m_closeTimer.setInterval(1500ms);
    connect(&m_closeTimer, &QTimer::timeout, this, [this] {
        // Tested again on expiry, so no close is requested for a form that has left the sent phase
        // or the screen.
        if (m_phase == FeedbackPhase::Sent && m_onScreen)
            emit closeRequested();
    });
}

FeedbackFormModel::~FeedbackFormModel()
{
    // A form destroyed while still shown takes the normal closing step, so the model's draft is
    // kept or emptied by the same rules.
    if (m_onScreen)
        disappear();
}

void FeedbackFormModel::setModel(FeedbackModel *model)
{
    if (m_model == model)
        return;
    // Without this, the earlier model's sendFinished() would still arrive here and be answered
    // with the new model's lastFailure().
    disconnect(m_sendWatch);
    m_model = model;
    if (m_model)
        m_sendWatch = connect(m_model, &FeedbackModel::sendFinished, this, &FeedbackFormModel::sendFinished);
    emit modelChanged();
}

void FeedbackFormModel::setKind(int kind)
{
    // Any number other than Problem's becomes Idea, so QML cannot store a kind outside the enum.
    const FeedbackKind value = kind == int(FeedbackKind::Problem) ? FeedbackKind::Problem : FeedbackKind::Idea;
    if (m_draft.kind == value)
        return;
    m_draft.kind = value;
    draftEdited();
}

void FeedbackFormModel::setMessage(const QString &message)
{
    if (m_draft.message == message)
        return;
    m_draft.message = message;
    draftEdited();
}

void FeedbackFormModel::setRequestsReply(bool on)
{
    if (m_draft.requestsReply == on)
        return;
    m_draft.requestsReply = on;
    draftEdited();
}

void FeedbackFormModel::setReplyEmail(const QString &email)
{
    if (m_draft.replyEmail == email)
        return;
    m_draft.replyEmail = email;
    draftEdited();
}

void FeedbackFormModel::setEmailFocused(bool focused)
{
    if (m_emailFocused == focused)
        return;
    m_emailFocused = focused;
    emit emailFocusedChanged();
    // showsEmailHint() depends on the focus, so the note can change although the draft did not.
    emit noteChanged();
}

void FeedbackFormModel::draftEdited()
{
    if (m_model)
        m_model->setDraft(m_draft);
    emit draftChanged();
    // A failure belongs to the draft as it was sent, so an edit clears it. setPhase() emits
    // noteChanged() itself; the other branch has to do it, because canSend and the length note
    // follow the draft.
    if (m_phase == FeedbackPhase::Failed)
        setPhase(FeedbackPhase::Writing);
    else
        emit noteChanged();
}

void FeedbackFormModel::setPhase(FeedbackPhase::Phase phase, std::optional<FeedbackFailure> failure)
{
    const bool changed = m_phase != phase || m_failure != failure;
    m_phase = phase;
    // A caller that passes no failure clears the previous one through the default argument.
    m_failure = failure;
    if (phase == FeedbackPhase::Sent)
        m_closeTimer.start();
    else
        m_closeTimer.stop();
    if (changed)
        emit phaseChanged();
    // Emitted even when the phase stays the same: appear() may set writing over writing with a
    // newly loaded draft, which can change the note and canSend.
    emit noteChanged();
}

void FeedbackFormModel::appear()
{
    m_onScreen = true;
    m_draft = m_model ? m_model->draft() : FeedbackDraft();
    emit draftChanged();
    // Taking up the sending phase here is what lets sendFinished() accept the outcome of a send
    // that an earlier window started.
    setPhase(m_model && m_model->isSending() ? FeedbackPhase::Sending : FeedbackPhase::Writing);
}

void FeedbackFormModel::disappear()
{
    if (!m_onScreen)
        return;
    // Cleared first, so that sendFinished() ignores any outcome from now on.
    m_onScreen = false;
    m_closeTimer.stop();
    // After a send the form still holds the text, because the thank-you quotes the reply address;
    // writing it back would offer the message again. The test must come before setPhase() below
    // replaces the phase. A message of spaces alone counts as blank, and then the kind and reply
    // address go too.
    if (m_phase == FeedbackPhase::Sent || trimmedFeedbackText(m_draft.message).isEmpty())
        m_draft = FeedbackDraft();
    if (m_model)
        m_model->setDraft(m_draft);
    // A running send keeps its phase; the next appear() sets it afresh from the model.
    if (m_phase != FeedbackPhase::Sending)
        setPhase(FeedbackPhase::Writing);
    emit draftChanged();
}

void FeedbackFormModel::send()
{
    if (!canSend() || !m_model)
        return;
    const FeedbackReport report = FeedbackReport::make(m_draft, FeedbackContext::current(m_model->openHub()));
    // Refused when another send is running; the form then keeps its phase and draft.
    if (!m_model->send(report))
        return;
    setPhase(FeedbackPhase::Sending);
}

void FeedbackFormModel::sendFinished()
{
    if (!m_onScreen || m_phase != FeedbackPhase::Sending || !m_model)
        return;
    const std::optional<FeedbackFailure> failure = m_model->lastFailure();
    if (failure)
        setPhase(FeedbackPhase::Failed, failure);
    else
        setPhase(FeedbackPhase::Sent);
}

void FeedbackFormModel::emailUs() const
{
    Links::open(FeedbackClient::supportMailURL());
}

bool FeedbackFormModel::showsEmailHint() const
{
    if (!m_draft.requestsReply || m_emailFocused)
        return false;
    const QString address = trimmedFeedbackText(m_draft.replyEmail);
    // An empty address gives no hint, only one that was filled in and looks wrong.
    return !address.isEmpty() && !isPlausibleEmail(address);
}

QString FeedbackFormModel::statusNote() const
{
    switch (m_phase) {
    case FeedbackPhase::Failed:
        return feedbackFailureSentence(m_failure.value_or(FeedbackFailure::Unavailable));
    case FeedbackPhase::Sent:
        if (m_draft.requestsReply)
            return u"Thank you — we’ll write back to "_s + trimmedFeedbackText(m_draft.replyEmail) + u'.';
        return u"Thank you — it’s with us now."_s;
    case FeedbackPhase::Writing:
    case FeedbackPhase::Sending:
        break;
    }
    // Reached only while writing or sending. The length note uses the same sentence as a refusal
    // by the service, so both read alike.
    if (m_draft.isTooLong())
        return feedbackFailureSentence(FeedbackFailure::TooLong);
    if (showsEmailHint())
        return u"That doesn’t look like an email address yet."_s;
    return {};
}

QString FeedbackFormModel::statusSymbol() const
{
    switch (m_phase) {
    case FeedbackPhase::Failed:
        return u"exclamationmark.triangle"_s;
    case FeedbackPhase::Sent:
        return u"checkmark.circle.fill"_s;
    default:
        // hasStatusNote() is derived from statusNote(), so the symbol appears only together with a
        // text.
        return hasStatusNote() ? u"exclamationmark.circle"_s : QString();
    }
}

bool FeedbackFormModel::statusIsWarning() const
{
    return m_phase != FeedbackPhase::Sent && hasStatusNote();
}

bool FeedbackFormModel::canSend() const
{
    // The failed phase is allowed, so the same draft can be sent again without an edit.
    return m_draft.isSendable() && m_phase != FeedbackPhase::Sending && m_phase != FeedbackPhase::Sent;
}

QString FeedbackFormModel::sendTitle() const
{
    switch (m_phase) {
    case FeedbackPhase::Sending:
        return u"Sending…"_s;
    case FeedbackPhase::Sent:
        return u"Sent"_s;
    default:
        return u"Send"_s;
    }
}

QString FeedbackFormModel::messagePrompt() const
{
    return m_draft.kind == FeedbackKind::Problem ? u"What were you doing, and what happened instead?"_s
                                                 : u"What would you like vantory corvel to do?"_s;
}

// The texts from here on must stay fixed while the form lives: their properties are CONSTANT, so
// QML is not told of a change.
QString FeedbackFormModel::heading() const
{
    return u"An idea, or something not working?"_s;
}

QString FeedbackFormModel::subheading() const
{
    return u"It goes straight to us, and a person reads every message."_s;
}

QString FeedbackFormModel::kindLabel() const
{
    return u"Kind of feedback"_s;
}

QString FeedbackFormModel::ideaLabel() const
{
    return u"An idea"_s;
}

QString FeedbackFormModel::problemLabel() const
{
    return u"A problem"_s;
}

QString FeedbackFormModel::replyTitle() const
{
    return u"Ask for a reply"_s;
}

QString FeedbackFormModel::replyDetail() const
{
    return u"Your address is only used to write back to you."_s;
}

QString FeedbackFormModel::emailPrompt() const
{
    return u"Your email address"_s;
}

QString FeedbackFormModel::privacyNote() const
{
    // A promise to the user about what a report holds; sending any further detail needs a matching
    // change here.
    return u"Sent with Corvel’s version and build, your system’s version and this computer’s model — and, while a "
           "hub’s page is open, that hub’s version and build and whether this computer can reach it. Never a hub’s "
           "name, its address or anything in it."_s;
}

QString FeedbackFormModel::emailUsLead() const
{
    return u"Or email us at"_s;
}

QString FeedbackFormModel::supportAddress() const
{
    return FeedbackClient::supportAddress();
}

QString FeedbackFormModel::emailUsAccessibleName() const
{
    return u"Email us at "_s + FeedbackClient::supportAddress();
}

QString FeedbackFormModel::sendTooltip() const
{
    return u"Send (Ctrl+Return)"_s;
}
