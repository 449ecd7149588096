/*
 * Filters links by scheme before the desktop sees them: both methods of the QML singleton forward
 * to the free functions, and open() runs the isOpenable() test itself, so a caller need not ask
 * first.
 */
#include "design/links.h"

#include "design/designlog.h"

#include <QDesktopServices>
#include <QQmlEngine>

namespace Links {

bool isOpenable(const QUrl &url)
{
    if (!url.isValid() || url.isRelative())
        return false;
    const QString scheme = url.scheme(); // QUrl keeps schemes in lower case
    if (scheme == QLatin1String("https") || scheme == QLatin1String("http"))
        return !url.host().isEmpty();
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    return false;
}

bool open(const QUrl &url)
{
    if (!isOpenable(url)) {
        qCWarning(lcDesign) << "refused to open a link of scheme" << url.scheme();
        return false;
    }
    return QDesktopServices::openUrl(url);
}

} // namespace Links

LinkOpener *LinkOpener::create(QQmlEngine *engine, QJSEngine *)
{
    // As the QObject parent, the engine deletes this object along with itself.
    return new LinkOpener(engine);
}
