#pragma once

// The one way a view test keeps its pictures. A view test (corvel_add_view_test) runs twice, once
// per appearance (CORVEL_APPEARANCE=light|dark); each picture is saved as
// <CORVEL_SCREENSHOT_DIR>/<name>-<appearance>.png (build/screenshots/ under ctest, the temporary
// folder when the program is run by hand), so the light and dark runs never overwrite each other.

#include <QImage>
#include <QString>

class QQuickItem;
class QQuickWindow;

// The appearance this run renders in: "dark" when CORVEL_APPEARANCE says so, "light" otherwise.
QString testAppearance();
bool testRunsDark();

// The file a picture called `name` is saved to in this run.
QString screenshotPath(const QString &name);

// Waits (up to `timeoutMs`) until the window has put a new frame on screen, so that what was just
// changed is drawn. Unlike Qt Quick Test's waitForRendering, which records frameSwapped on the
// render thread into a spy the test thread may already have dropped (a crash, now and then, with
// the threaded render loop), this hears of the frame on the window's own thread.
bool waitForNextFrame(QQuickWindow *window, int timeoutMs = 5000);

// Grabs the whole window (dialogs and popups included) and saves it, after the next frame. Returns the picture, for
// tests that check pixels in it; a null image (with a warning saying why) when the window could
// not be grabbed or the file not written.
[[nodiscard]] QImage grabScreenshot(QQuickWindow *window, const QString &name);

// The same, for QtTest's QVERIFY and for Qt Quick tests (through a Q_INVOKABLE of their lab
// object): true once the file is written. An item saves the window it is shown in.
[[nodiscard]] bool saveScreenshot(QQuickWindow *window, const QString &name);
[[nodiscard]] bool saveScreenshot(QQuickItem *item, const QString &name);
