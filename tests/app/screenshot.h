#pragma once

// Keeps a window's picture for a person to look at: <name>-<appearance>.png in the folder the
// test is given (CORVEL_SCREENSHOT_DIR).

#include <QDir>
#include <QImage>
#include <QQuickWindow>
#include <QString>
#include <QtTest>

inline void saveScreenshot(QQuickWindow *window, const QString &name)
{
    const QString dir = qEnvironmentVariable("CORVEL_SCREENSHOT_DIR", QDir::tempPath());
    QDir().mkpath(dir);
    const QString appearance = qEnvironmentVariable("CORVEL_APPEARANCE", QStringLiteral("light"));
    const QImage shot = window->grabWindow();
    QVERIFY(!shot.isNull());
    QVERIFY(shot.save(dir + QLatin1Char('/') + name + QLatin1Char('-') + appearance + QStringLiteral(".png")));
}
