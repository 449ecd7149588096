/*
 * Runs one send at a time and keeps the draft and the last outcome beyond the life of a window.
 * send() starts a coroutine that awaits FeedbackClient::submit() and passes the result to
 * finish(), which stores it and then signals. QML receives the instance registered with
 * setShared(), so that has to happen before the engine first asks for the singleton.
 */
#include "shell/feedbackmodel.h"

#include <QPointer>
#include <QQmlEngine>

namespace {
QPointer<FeedbackModel> sharedModel;

QCoro::Task<> runSend(QPointer<FeedbackModel> model, FeedbackReport report, FeedbackClient::Settings settings,
                      std::function<void(std::optional<FeedbackFailure>)> done)
{
    const std::optional<FeedbackFailure> failure = co_await FeedbackClient::submit(std::move(report), settings, model);
    // The pointer turns null if the model is destroyed during the wait; the callback captures a
    // raw this and must not run then.
    if (model)
        done(failure);
}
} // namespace

FeedbackModel::FeedbackModel(QObject *parent, FeedbackClient::Settings client)
    : QObject(parent), m_client(std::move(client))
{
}

bool FeedbackModel::send(const FeedbackReport &report)
{
    if (m_sending)
        return false;
    m_sending = true;
    emit sendingChanged();
    runSend(this, report, m_client, [this](std::optional<FeedbackFailure> failure) { finish(failure); });
    return true;
}

void FeedbackModel::finish(std::optional<FeedbackFailure> failure)
{
    m_lastFailure = failure;
    if (!failure)
        m_draft = FeedbackDraft();
    // Outcome, draft and flag are all settled before the signals, so a listener can read
    // lastFailure() or start another send at once.
    m_sending = false;
    emit sendingChanged();
    emit sendFinished();
}

void FeedbackModel::setShared(FeedbackModel *model)
{
    sharedModel = model;
}

FeedbackModel *FeedbackModel::create(QQmlEngine *engine, QJSEngine *)
{
    if (!sharedModel)
        return new FeedbackModel(engine);
    // Keeps the QML engine from deleting a model that belongs to the application.
    QQmlEngine::setObjectOwnership(sharedModel, QQmlEngine::CppOwnership);
    return sharedModel;
}
