#include "app/startupwarmup.h"

#include <QGuiApplication>

#include <fontconfig/fontconfig.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

namespace startup {

FontConfigWarmUp::FontConfigWarmUp()
    : m_thread([] { FcInit(); })
{
}

void FontConfigWarmUp::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

std::unique_ptr<GraphicsWarmUp> GraphicsWarmUp::start()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    return std::unique_ptr<GraphicsWarmUp>(new GraphicsWarmUp);
}

GraphicsWarmUp::GraphicsWarmUp()
    : m_thread([this] {
          m_display = XOpenDisplay(nullptr);
          if (!m_display)
              return;
          const int attributes[] = {GLX_RENDER_TYPE, GLX_RGBA_BIT, GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, None};
          int count = 0;
          if (GLXFBConfig *configs = glXChooseFBConfig(m_display, DefaultScreen(m_display), attributes, &count))
              XFree(configs);
      })
{
}

GraphicsWarmUp::~GraphicsWarmUp()
{
    m_thread.join();
    if (m_display)
        XCloseDisplay(m_display);
}

} // namespace startup
