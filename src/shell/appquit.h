// AppQuit: how Corvel quits. "Quit Corvel" in the menu, Ctrl+Q (both Qt.quit() in the window's
// QML) and the session manager's quit end the app the way closing its window does: every window
// is asked to close (a main window stops its sweep and journal upkeep as it closes), then the
// event loop ends and main() returns, writing what is still queued. The quit is posted, so the
// menu item or shortcut that asked for it finishes first.
#pragma once

#include <functional>

class QQmlEngine;

namespace AppQuit {

// Sends the engine's quit requests (Qt.quit()) to request(). `flush` writes what the app still
// holds in memory (the MQTT journal's queued frames): it runs when the session manager asks the
// app to save its data (the session may end the process right after) and when the event loop
// ends.
void install(QQmlEngine &engine, std::function<void()> flush);

// Asks every window to close, as the session manager's quit does, then ends the event loop.
void request();

} // namespace AppQuit
