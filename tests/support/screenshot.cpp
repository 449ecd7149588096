#include "screenshot.h"

#include <QDir>
#include <QFileInfo>
#include <QQuickItem>
#include <QQuickWindow>

QString testAppearance()
{
    return testRunsDark() ? QStringLiteral("dark") : QStringLiteral("light");
}

bool testRunsDark()
{
    return qEnvironmentVariable("CORVEL_APPEARANCE") == QLatin1String("dark");
}

QString screenshotPath(const QString &name)
{
    const QString dir = qEnvironmentVariable("CORVEL_SCREENSHOT_DIR", QDir::tempPath());
    return dir + QLatin1Char('/') + name + QLatin1Char('-') + testAppearance() + QStringLiteral(".png");
}

QImage grabScreenshot(QQuickWindow *window, const QString &name)
{
    if (!window) {
        qWarning("screenshot %s: no window to grab", qPrintable(name));
        return {};
    }
    const QImage shot = window->grabWindow();
    if (shot.isNull()) {
        qWarning("screenshot %s: the window could not be grabbed", qPrintable(name));
        return {};
    }
    const QString file = screenshotPath(name);
    QDir().mkpath(QFileInfo(file).absolutePath());
    if (!shot.save(file)) {
        qWarning("screenshot %s: %s could not be written", qPrintable(name), qPrintable(file));
        return {};
    }
    qInfo("saved %s", qPrintable(file));
    return shot;
}

bool saveScreenshot(QQuickWindow *window, const QString &name)
{
    return !grabScreenshot(window, name).isNull();
}

bool saveScreenshot(QQuickItem *item, const QString &name)
{
    return saveScreenshot(item ? item->window() : nullptr, name);
}
