/*
 * Saves a window's picture as a PNG named after the run's appearance. The saveScreenshot overloads
 * lead to grabScreenshot, which waits for a new frame, grabs the window, creates the folder and
 * writes the file. A missed frame is only logged and the grab goes ahead, while a null window, a
 * failed grab or a failed write ends in a null image.
 */
#include "screenshot.h"

#include <QDir>
#include <QEventLoop>
#include <QTimer>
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

bool waitForNextFrame(QQuickWindow *window, int timeoutMs)
{
    // An unexposed window draws no frames, so waiting would only use up the timeout.
    if (!window || !window->isExposed())
        return false;
    QEventLoop loop;
    bool swapped = false;
    // frameSwapped comes from the render thread: queued, it is heard on this one.
    const auto connection = QObject::connect(
        window, &QQuickWindow::frameSwapped, &loop, [&] { swapped = true; loop.quit(); }, Qt::QueuedConnection);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    // Asked for after connecting, so the swap it causes is not missed.
    window->update();
    loop.exec();
    QObject::disconnect(connection);
    return swapped;
}

QImage grabScreenshot(QQuickWindow *window, const QString &name)
{
    if (!window) {
        qWarning("screenshot %s: no window to grab", qPrintable(name));
        return {};
    }
    if (!waitForNextFrame(window))
        qInfo("screenshot %s: no new frame within the wait; grabbing what is there", qPrintable(name));
    const QImage shot = window->grabWindow();
    if (shot.isNull()) {
        qWarning("screenshot %s: the window could not be grabbed", qPrintable(name));
        return {};
    }
    const QString file = screenshotPath(name);
    // QImage::save() does not create missing folders.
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
    // An item outside a window passes null on, which yields a warning and false.
    return saveScreenshot(item ? item->window() : nullptr, name);
}
