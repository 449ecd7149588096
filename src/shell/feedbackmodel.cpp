#include "shell/feedbackmodel.h"

#include <QPointer>
#include <QQmlEngine>

namespace {
QPointer<FeedbackModel> sharedModel;
}

FeedbackModel::FeedbackModel(QObject *parent) : QObject(parent) {}

void FeedbackModel::setShared(FeedbackModel *model)
{
    sharedModel = model;
}

FeedbackModel *FeedbackModel::create(QQmlEngine *engine, QJSEngine *)
{
    if (!sharedModel)
        return new FeedbackModel(engine);
    QQmlEngine::setObjectOwnership(sharedModel, QQmlEngine::CppOwnership);
    return sharedModel;
}
