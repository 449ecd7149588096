// MainWindowLoader: builds the main window in two steps. First its content (MainContent: the top
// band, the sidebar, the detail panel and the routed page), then the window around it, which
// picks the scene graph's render loop when it is made. The app makes the content while the
// graphics driver still loads, and confirms the driver in between.
#pragma once

#include <QString>

#include <functional>
#include <memory>

class QQmlEngine;
class QQuickWindow;

namespace MainWindowLoader {

// Loads both files on the engine's loader thread (running an event loop meanwhile), makes the
// content, runs `beforeWindow`, then makes the window with the content in it. The caller owns the
// window; the content is its child. Null, with the reason in *error, when either cannot be made.
std::unique_ptr<QQuickWindow> load(QQmlEngine &engine, const std::function<void()> &beforeWindow = {},
                                   QString *error = nullptr);

} // namespace MainWindowLoader
