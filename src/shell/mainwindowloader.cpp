/*
 * Compiles two QML components side by side but instantiates them strictly in turn: the content
 * item, then the caller's callback, then the window that receives the item as its `content`
 * property. Local smart pointers own both objects until each has passed its type check, so a
 * failing step destroys whatever was already made.
 */
#include "shell/mainwindowloader.h"

#include <QEventLoop>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

using namespace Qt::StringLiterals;

namespace {

void waitUntilLoaded(QQmlComponent &component)
{
    // A component that has already finished sends no further statusChanged, so the nested loop
    // would never quit.
    if (!component.isLoading())
        return;
    QEventLoop loading;
    QObject::connect(&component, &QQmlComponent::statusChanged, &loading, &QEventLoop::quit);
    loading.exec();
}

} // namespace

namespace MainWindowLoader {

std::unique_ptr<QQuickWindow> load(QQmlEngine &engine, const std::function<void()> &beforeWindow, QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return std::unique_ptr<QQuickWindow>();
    };
    // Both start loading now; the window's file is small and its imports are the content's.
    QQmlComponent contentComponent(&engine, QUrl(u"qrc:/Corvel/Shell/MainContent.qml"_s), QQmlComponent::Asynchronous);
    QQmlComponent windowComponent(&engine, QUrl(u"qrc:/Corvel/Shell/Main.qml"_s), QQmlComponent::Asynchronous);

    waitUntilLoaded(contentComponent);
    std::unique_ptr<QObject> made(contentComponent.isReady() ? contentComponent.create() : nullptr);
    auto *content = qobject_cast<QQuickItem *>(made.get());
    if (!content)
        return fail(contentComponent.isError() ? contentComponent.errorString() : u"The window's content is not an item"_s);

    if (beforeWindow)
        beforeWindow();

    waitUntilLoaded(windowComponent);
    std::unique_ptr<QObject> root(windowComponent.isReady()
        ? windowComponent.createWithInitialProperties({{u"content"_s, QVariant::fromValue<QObject *>(content)}})
        : nullptr);
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    if (!window)
        return fail(windowComponent.isError() ? windowComponent.errorString() : u"The main window is not a window"_s);
    // Ownership is given up only after both casts have succeeded; from here the returned window
    // owns everything.
    root.release();
    made.release();
    // The QObject parent governs deletion and the parent item governs drawing; neither call
    // implies the other.
    content->setParent(window);
    content->setParentItem(window->contentItem());
    return std::unique_ptr<QQuickWindow>(window);
}

} // namespace MainWindowLoader
