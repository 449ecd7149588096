#pragma once

#include <QFont>
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// The application's typeface: three faces of one family, bundled in the module's resources.
namespace Typefaces {

inline constexpr auto family = "Manrope";
inline constexpr auto iconFamily = "Material Icons";
inline constexpr auto resourceFolder = ":/Corvel/Design/fonts";

// The face for a weight: black, heavy (extra bold) and bold give the bold face; semibold and
// medium give the medium face; every lighter weight gives the regular face.
QString fontName(int weight);
// The weight at which that face is registered, so a QFont request lands on exactly that face.
int faceWeight(int weight);

// A font of the typeface at `size` logical pixels (fractional sizes kept).
QFont font(int weight, qreal size);

// The system's fixed-pitch font at `size` logical pixels, for machine text such as logs.
QFont fixedFont(qreal size);

// Registers the first file named `face` + ".ttf" found in `places` (searched in order) for this
// process. Returns the font id, or -1 when no file was found or the file was refused (neither
// is reported further: text then falls back to what the system substitutes).
int registerAppFont(const QString &face, const QStringList &places = {QString::fromLatin1(resourceFolder)});

// Registers the three faces of the typeface and the symbol font, and has windows draw text
// natively. Call once from main, after the application object and before any window is built;
// later calls do nothing.
void registerAppFonts();

} // namespace Typefaces

using Typefaces::fontName;
using Typefaces::registerAppFont;
using Typefaces::registerAppFonts;

// The typeface for QML: `font: Typeface.font(Font.Medium, 13)`.
class Typeface : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString family READ family CONSTANT)
    Q_PROPERTY(QString iconFamily READ iconFamily CONSTANT)

public:
    static Typeface *create(QQmlEngine *, QJSEngine *);

    QString family() const { return QString::fromLatin1(Typefaces::family); }
    QString iconFamily() const { return QString::fromLatin1(Typefaces::iconFamily); }

    Q_INVOKABLE QFont font(int weight, qreal size) const { return Typefaces::font(weight, size); }
    Q_INVOKABLE QFont fixedFont(qreal size) const { return Typefaces::fixedFont(size); }
    Q_INVOKABLE QString fontName(int weight) const { return Typefaces::fontName(weight); }
    Q_INVOKABLE int faceWeight(int weight) const { return Typefaces::faceWeight(weight); }

private:
    explicit Typeface(QObject *parent = nullptr) : QObject(parent) {}
};
