/*
 * Moves slow parts of start-up onto threads of their own while the main thread goes on:
 * fontconfig's initialization, loading the QML plugin libraries, and the OpenGL driver's first
 * use. The font and plugin warm-ups start their thread on construction, and wait() joins it before
 * the caller needs the result. The graphics warm-up needs the X display of a running
 * QGuiApplication, so it comes later; its thread hands over the driver's identity first and then
 * makes a throwaway context. prepareThreadLocals() works on the calling thread instead, because
 * what it sets up belongs to that thread.
 */
#include "app/startupwarmup.h"

#include <QFile>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QPluginLoader>
#include <QRegularExpression>
#include <QVariantAnimation>

#include <cstring>

#include <fontconfig/fontconfig.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

namespace startup {

namespace {

// Asks GLX for the driver's names without making a context, through the Mesa renderer query.
// Returns empty when the extension, its functions or one of the renderer values is missing, and
// RenderLoopCheck then leaves Qt's own check in place.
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
    // RenderLoopCheck compares this text byte for byte with the remembered one, so a change in Qt,
    // the GLX client, the server or the renderer makes a different identity.
    return "qt " + QByteArray(qVersion()) + "\nglx-client " + text(glXGetClientString(display, GLX_VENDOR)) + ' '
        + text(glXGetClientString(display, GLX_VERSION)) + "\nglx-server "
        + text(glXQueryServerString(display, screen, GLX_VENDOR)) + ' '
        + text(glXQueryServerString(display, screen, GLX_VERSION)) + "\nrenderer " + vendor + " | " + device + ' '
        + QByteArray::number(version[0]) + '.' + QByteArray::number(version[1]) + '.'
        + QByteArray::number(version[2]) + '\n';
}

void makeFirstContext(Display *display, GLXFBConfig config)
{
    // The first context a process makes current sets up what every later one shares (the GL
    // dispatch tables, the driver's per-process state), which takes longer than the context itself.
    const int pbufferAttributes[] = {GLX_PBUFFER_WIDTH, 1, GLX_PBUFFER_HEIGHT, 1, None};
    const GLXPbuffer pbuffer = glXCreatePbuffer(display, config, pbufferAttributes);
    GLXContext context = pbuffer ? glXCreateNewContext(display, config, GLX_RGBA_TYPE, nullptr, True) : nullptr;
    // The context is released again before it is destroyed: GLX puts off destroying a context that
    // is still current.
    if (context && glXMakeContextCurrent(display, pbuffer, pbuffer, context))
        glXMakeContextCurrent(display, None, None, nullptr);
    if (context)
        glXDestroyContext(display, context);
    if (pbuffer)
        glXDestroyPbuffer(display, pbuffer);
}

} // namespace

void prepareThreadLocals()
{
    // Matching runs the compiled pattern on a stack kept per thread.
    (void)QRegularExpression(QStringLiteral("^\\w+$")).match(u"corvel");
    // An animation that starts makes the thread's animation timers; it stops before its first
    // step.
    QVariantAnimation animation;
    // With a duration of zero the animation would end inside start(); a long one keeps it running
    // until stop().
    animation.setDuration(1000);
    animation.start();
    animation.stop();
}

FontConfigWarmUp::FontConfigWarmUp()
    : m_thread([] { FcInit(); })
{
}

void FontConfigWarmUp::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

// The file list is built in the capture, on the calling thread; only the loading runs on the new
// one.
QmlPluginWarmUp::QmlPluginWarmUp(const QStringList &modules)
    : m_thread([files = pluginFiles(QLibraryInfo::path(QLibraryInfo::QmlImportsPath), modules)] {
          for (const QString &file : files) {
              // The loader's destructor does not unload the library, so it stays in the process
              // for the QML engine.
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
        // "QtQuick.Layouts" becomes <importsPath>/QtQuick/Layouts.
        const QString folder = importsPath + u'/' + QString(module).replace(u'.', u'/');
        QFile qmldir(folder + QStringLiteral("/qmldir"));
        if (!qmldir.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        while (!qmldir.atEnd()) {
            // "plugin <name>" or "optional plugin <name>"
            const QList<QByteArray> words = qmldir.readLine().simplified().split(' ');
            const qsizetype at = words.indexOf("plugin");
            // For "optional plugin foo", `at` is 1 and words[2] gives libfoo.so; a line without
            // the word gives -1 and is passed over.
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

// Returns null when the application does not run on X11, so callers must check the pointer.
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
          const int attributes[] = {GLX_RENDER_TYPE, GLX_RGBA_BIT, GLX_DRAWABLE_TYPE, GLX_PBUFFER_BIT, None};
          int count = 0;
          GLXFBConfig *configs = glXChooseFBConfig(display, screen, attributes, &count);
          // Set on every path, even with an empty identity or no configs, since driverIdentity()
          // blocks until it is.
          m_identityReady.set_value(identityOf(display, screen));
          if (configs && count > 0)
              makeFirstContext(display, configs[0]);
          if (configs)
              XFree(configs);
      })
{
}

QByteArray GraphicsWarmUp::driverIdentity()
{
    // The thread goes on after it has answered (it makes the first context, then its GL state is
    // torn down).
    if (!m_identity)
        m_identity = m_identityReady.get_future().get();
    return *m_identity;
}

// Destroying a thread that is still joinable would end the program.
GraphicsWarmUp::~GraphicsWarmUp()
{
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace startup
