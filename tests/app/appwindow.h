#pragma once

// The main window as `corvel` loads it, over the app's shared objects: a store over a folder of
// the test's (its "hubs.json", the tokens in the keyring when there is one), a scripted DNS-SD
// source and a settings file of its own.

#include "connection/bonjourbrowser.h"
#include "connection/hubstore.h"
#include "platform/avahifake.h"
#include "provisioning/localnetworkaccess.h"
#include "shell/corvelshellmodel.h"
#include "shell/corvelupdater.h"
#include "shell/feedbackmodel.h"
#include "shell/mainwindowloader.h"
#include "shell/shellservices.h"
#include "itemnamed.h"
#include "qmlwarnings.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <functional>
#include <memory>

// The app's shared objects over `dir` (its "hubs.json" and a settings file), a scripted DNS-SD
// source, and the main window as `corvel` loads it.
struct App
{
    explicit App(const QTemporaryDir &dir, LocalNetworkAccess *access = nullptr) : App(dir.path(), access) { }
    explicit App(const QString &folder, LocalNetworkAccess *access = nullptr)
        : store(folder, TokenStore())
        , browser(makeSource())
        , shell(std::make_unique<QSettings>(folder + QStringLiteral("/corvel.conf"), QSettings::IniFormat))
        , updater(CorvelUpdater::buildInfo())
        , services({&store, &browser, access, &feedback, &updater}, options())
    {
        CorvelShellModel::setShared(&shell);
        CorvelUpdater::setShared(&updater);
        FeedbackModel::setShared(&feedback);
        ShellServices::setShared(&services);
    }

    bool load(const std::function<void()> &beforeWindow = {})
    {
        engine.addImportPath(QStringLiteral("qrc:/"));
        QmlWarnings::watch(&engine);
        QString error;
        ownedWindow = MainWindowLoader::load(engine, beforeWindow, &error);
        window = ownedWindow.get();
        if (!window)
            qWarning().noquote() << error;
        return window && QTest::qWaitForWindowExposed(window);
    }

    std::unique_ptr<DnsSdSource> makeSource()
    {
        auto fake = std::make_unique<FakeDnsSdSource>();
        source = fake.get();
        return fake;
    }
    static RootController::Options options()
    {
        RootController::Options o = RootController::defaultOptions(nullptr);
        o.pruneJournals = [](const QStringList &) {};
        using namespace std::chrono_literals;
        o.sweepTiming = {500ms, 50ms, 60s};
        return o;
    }

    FakeDnsSdSource *source = nullptr;
    HubStore store;
    BonjourBrowser browser;
    CorvelShellModel shell;
    CorvelUpdater updater;
    FeedbackModel feedback{nullptr};
    ShellServices services;
    QQmlApplicationEngine engine;
    std::unique_ptr<QQuickWindow> ownedWindow; // goes before the engine
    QQuickWindow *window = nullptr;
};

// The shown window named `objectName` (a secondary window: settings, feedback), if any.
inline QQuickWindow *shownWindow(const QString &objectName)
{
    for (QWindow *w : QGuiApplication::topLevelWindows()) {
        if (w->objectName() == objectName && w->isVisible())
            return qobject_cast<QQuickWindow *>(w);
    }
    return nullptr;
}
