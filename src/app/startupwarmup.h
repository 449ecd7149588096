// Start-up work that the main thread would otherwise do in line, begun early on side threads.
#pragma once

#include <QByteArray>
#include <QStringList>

#include <future>
#include <memory>
#include <optional>
#include <thread>

struct _XDisplay;

namespace startup {

// Reads the system's font configuration (its XML files and the font cache) on a side thread,
// while the application connects to the display. Make it before the QGuiApplication and wait()
// before the first font is asked for: the font database reads the same configuration then and
// finds it loaded.
class FontConfigWarmUp
{
public:
    FontConfigWarmUp();
    ~FontConfigWarmUp() { wait(); }
    void wait();

private:
    std::thread m_thread;
};

// Loads the plugin libraries of the given QML modules (as their qmldir files name them) on a side
// thread, made before the QGuiApplication. The engine's loader thread later finds them loaded;
// without them it would wait for each one while the OpenGL driver loads (the dynamic linker loads
// one library at a time). A module that is not installed is skipped.
class QmlPluginWarmUp
{
public:
    explicit QmlPluginWarmUp(const QStringList &modules);
    ~QmlPluginWarmUp() { wait(); }
    void wait();

    // The plugin libraries named by the modules' qmldir files under importsPath.
    static QStringList pluginFiles(const QString &importsPath, const QStringList &modules);

private:
    std::thread m_thread;
};

// Makes the calling thread's own copies of the Qt objects that live once per thread and are
// made on first use, for the uses start-up makes: a regular expression's match stack and the
// animation timers. Their clean-up at the thread's exit is registered with the C library, which
// takes the dynamic linker's lock for that, and GraphicsWarmUp holds that lock for as long as the
// driver loads. Call it on the main thread before GraphicsWarmUp::start(): otherwise the first
// match or animation there waits for the whole load.
void prepareThreadLocals();

// Loads the display's OpenGL driver on a side thread while the QML engine loads the window's
// types: on X11, asks for GLX framebuffer configurations on the application's own display
// connection (Xlib is made thread-safe there), which loads the driver (a large library with
// many relocations) and makes the driver's screen for that connection, so the window finds both
// ready when it picks its visual and its context. Does nothing on other platforms. While at it,
// it reads the driver's identity for RenderLoopCheck, and then, while the window is still being
// made, makes the process's first OpenGL context current once and drops it.
class GraphicsWarmUp
{
public:
    static std::unique_ptr<GraphicsWarmUp> start();
    ~GraphicsWarmUp();

    // Waits for the driver to load (not for the thread to end). The Qt version, the GLX client's
    // and server's vendors and versions, and the renderer's vendor, device and driver version,
    // one to a line; empty when the driver does not tell its renderer (GLX_MESA_query_renderer).
    QByteArray driverIdentity();

private:
    explicit GraphicsWarmUp(_XDisplay *display);
    std::promise<QByteArray> m_identityReady;
    std::optional<QByteArray> m_identity;
    std::thread m_thread;
};

} // namespace startup
