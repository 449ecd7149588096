// The headers test programs include, compiled once per build for all of them (see
// CorvelBuild.cmake). Only headers from outside the project belong here, and none of Qt Test's:
// its headers depend on macros that differ from one test program to the next, which would make
// the precompiled form unusable. Each group is guarded, so that a test whose flags cannot use the
// precompiled form still compiles with what its own target provides.
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#if __has_include(<QtCore/QtCore>)
#include <QtCore/QtCore>
#endif

#if __has_include(<QtNetwork/QtNetwork>)
#include <QtNetwork/QtNetwork>
#endif

#if __has_include(<QtQuick/QQuickWindow>)
#include <QtGui/QGuiApplication>
#include <QtQml/QQmlApplicationEngine>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#endif

#if __has_include(<QCoroTask>)
#include <QCoroSignal>
#include <QCoroTask>
#include <QCoroTimer>
#endif
#if __has_include(<QCoroProcess>) && __has_include(<QProcess>)
#include <QCoroProcess>
#endif
#if __has_include(<QCoroNetworkReply>) && __has_include(<QNetworkReply>)
#include <QCoroNetworkReply>
#endif
