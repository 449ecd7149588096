#include "design/typeface.h"

#include "design/designlog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QQuickWindow>
#include <QResource>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QScreen>

#include <cmath>

namespace Typefaces {

QString fontName(int weight)
{
    if (weight >= QFont::Bold)
        return QStringLiteral("Manrope-Bold");
    if (weight >= QFont::Medium)
        return QStringLiteral("Manrope-Medium");
    return QStringLiteral("Manrope-Regular");
}

int faceWeight(int weight)
{
    if (weight >= QFont::Bold)
        return QFont::Bold;
    if (weight >= QFont::Medium)
        return QFont::Medium;
    return QFont::Normal;
}

QFont font(int weight, qreal size)
{
    QFont f(QString::fromLatin1(family));
    f.setWeight(QFont::Weight(faceWeight(weight)));
    f.setStyleStrategy(QFont::PreferAntialias);
    if (std::abs(size - std::round(size)) < 0.01) {
        f.setPixelSize(int(std::round(size)));
    } else {
        // QFont keeps fractional sizes only in points; convert through the logical DPI.
        qreal dpi = 96;
        if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
            if (const QScreen *screen = app->primaryScreen())
                dpi = screen->logicalDotsPerInchY();
        }
        f.setPointSizeF(size * 72.0 / dpi);
    }
    return f;
}

QFont fixedFont(qreal size)
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setStyleHint(QFont::Monospace);
    f.setFixedPitch(true);
    f.setPixelSize(qMax(1, int(std::round(size))));
    return f;
}

int registerAppFont(const QString &face, const QStringList &places)
{
    for (const QString &place : places) {
        const QString path = QDir(place).filePath(face + QStringLiteral(".ttf"));
        if (!QFile::exists(path))
            continue;
        // Only the first place that holds the file counts, even if registering it fails.
        int id = -1;
        if (QFileInfo(path).isNativePath()) {
            id = QFontDatabase::addApplicationFont(path);
        } else {
            // A file inside the program: registered by its bytes, which every thread's font
            // engines then share. Registered by name, each thread that draws text would read
            // (and uncompress) the whole file again. Stored uncompressed, the bytes are used where
            // they lie in the program, not copied: the program's resources stay for its lifetime.
            const QResource resource(path);
            if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression) {
                id = QFontDatabase::addApplicationFontFromData(QByteArray::fromRawData(
                    reinterpret_cast<const char *>(resource.data()), qsizetype(resource.size())));
            } else {
                QFile file(path);
                if (file.open(QIODevice::ReadOnly))
                    id = QFontDatabase::addApplicationFontFromData(file.readAll());
            }
        }
        if (id < 0)
            qCDebug(lcDesign) << "font file refused:" << path;
        return id;
    }
    qCDebug(lcDesign) << "font face not found:" << face;
    return -1;
}

void registerAppFonts()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // The system may hold the same families in other files (the symbol font also as WOFF2, which
    // every thread that draws text would decompress at start). Of two files of one family and
    // style, the one registered last is drawn, and the font database registers the system's
    // files when it is first filled: fill it first, so the bundled files come last.
    QFontDatabase::families();
    for (const char *face : {"Manrope-Regular", "Manrope-Medium", "Manrope-Bold",
                             "MaterialIcons-Regular"}) {
        registerAppFont(QString::fromLatin1(face));
    }
    // Text is drawn as a desktop application's is: each glyph rasterized at the size it is shown,
    // with the system's hinting. (Scalable distance-field glyphs would suit text that zooms; the
    // app's text does not, and building them held up the first frame.)
    QQuickWindow::setTextRenderType(QQuickWindow::NativeTextRendering);
}

} // namespace Typefaces

Typeface *Typeface::create(QQmlEngine *engine, QJSEngine *)
{
    // Stateless; one per engine, owned by it.
    return new Typeface(engine);
}
