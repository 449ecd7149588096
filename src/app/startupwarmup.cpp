#include "app/startupwarmup.h"

#include <QFile>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QPluginLoader>

#include <cstring>

#include <fontconfig/fontconfig.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

namespace startup {

namespace {

QByteArray identityOf(Display *display, int screen)
{
    const char *extensions = glXQueryExtensionsString(display, screen);
    if (!extensions || !std::strstr(extensions, "GLX_MESA_query_renderer"))
        return {};
    const auto queryString = reinterpret_cast<PFNGLXQUERYRENDERERSTRINGMESAPROC>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte *>("glXQueryRendererStringMESA")));
    const auto queryInteger = reinterpret_cast<PFNGLXQUERYRENDERERINTEGERMESAPROC>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte *>("glXQueryRendererIntegerMESA")));
    if (!queryString || !queryInteger)
        return {};
    const char *vendor = queryString(display, screen, 0, GLX_RENDERER_VENDOR_ID_MESA);
    const char *device = queryString(display, screen, 0, GLX_RENDERER_DEVICE_ID_MESA);
    unsigned int version[3] = {};
    if (!vendor || !device || !queryInteger(display, screen, 0, GLX_RENDERER_VERSION_MESA, version))
        return {};
    const auto text = [](const char *s) { return QByteArray(s ? s : "-"); };
    return "qt " + QByteArray(qVersion()) + "\nglx-client " + text(glXGetClientString(display, GLX_VENDOR)) + ' '
        + text(glXGetClientString(display, GLX_VERSION)) + "\nglx-server "
        + text(glXQueryServerString(display, screen, GLX_VENDOR)) + ' '
        + text(glXQueryServerString(display, screen, GLX_VERSION)) + "\nrenderer " + vendor + " | " + device + ' '
        + QByteArray::number(version[0]) + '.' + QByteArray::number(version[1]) + '.'
        + QByteArray::number(version[2]) + '\n';
}

} // namespace

FontConfigWarmUp::FontConfigWarmUp()
    : m_thread([] { FcInit(); })
{
}

void FontConfigWarmUp::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

QmlPluginWarmUp::QmlPluginWarmUp(const QStringList &modules)
    : m_thread([files = pluginFiles(QLibraryInfo::path(QLibraryInfo::QmlImportsPath), modules)] {
          for (const QString &file : files) {
              QPluginLoader loader(file);
              loader.load();
          }
      })
{
}

void QmlPluginWarmUp::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

QStringList QmlPluginWarmUp::pluginFiles(const QString &importsPath, const QStringList &modules)
{
    QStringList files;
    for (const QString &module : modules) {
        const QString folder = importsPath + u'/' + QString(module).replace(u'.', u'/');
        QFile qmldir(folder + QStringLiteral("/qmldir"));
        if (!qmldir.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        while (!qmldir.atEnd()) {
            // "plugin <name>" or "optional plugin <name>"
            const QList<QByteArray> words = qmldir.readLine().simplified().split(' ');
            const qsizetype at = words.indexOf("plugin");
            if ((at == 0 || (at == 1 && words.first() == "optional")) && words.size() > at + 1) {
                const QString file = folder + QStringLiteral("/lib") + QString::fromUtf8(words[at + 1])
                    + QStringLiteral(".so");
                if (QFile::exists(file))
                    files.append(file);
            }
        }
    }
    return files;
}

std::unique_ptr<GraphicsWarmUp> GraphicsWarmUp::start()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->display())
        return nullptr;
    return std::unique_ptr<GraphicsWarmUp>(new GraphicsWarmUp(x11->display()));
}

GraphicsWarmUp::GraphicsWarmUp(Display *display)
    : m_thread([this, display] {
          const int screen = DefaultScreen(display);
          const int attributes[] = {GLX_RENDER_TYPE, GLX_RGBA_BIT, GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, None};
          int count = 0;
          if (GLXFBConfig *configs = glXChooseFBConfig(display, screen, attributes, &count))
              XFree(configs);
          m_identityReady.set_value(identityOf(display, screen));
      })
{
}

QByteArray GraphicsWarmUp::driverIdentity()
{
    // The thread may take a while to end after it has answered (its GL state is torn down).
    if (!m_identity)
        m_identity = m_identityReady.get_future().get();
    return *m_identity;
}

GraphicsWarmUp::~GraphicsWarmUp()
{
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace startup
