// Start-up work that the main thread would otherwise do in line, begun early on side threads.
#pragma once

#include <memory>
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

// Loads the display's OpenGL driver on a side thread while the QML engine loads and builds the
// window: on X11, asks the server for GLX framebuffer configurations over a connection of its
// own, which loads the driver (a large library with many relocations) and makes its screen, so
// the window's own request later finds the driver loaded. Does nothing on other platforms.
// Release it once the window has drawn a frame: the window's own context holds the driver then.
class GraphicsWarmUp
{
public:
    static std::unique_ptr<GraphicsWarmUp> start();
    ~GraphicsWarmUp();

private:
    GraphicsWarmUp();
    _XDisplay *m_display = nullptr;
    std::thread m_thread;
};

} // namespace startup
