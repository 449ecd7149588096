/*
 * Writes text to the clipboard and reads it back to learn whether the copy took. Both public
 * functions go through copyText(); its `secret` flag adds the hint for clipboard managers and
 * rules out the second try.
 */
#include "design/pasteboard.h"

#include "design/designlog.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QQmlEngine>

namespace {

const QString kPlainText = QStringLiteral("text/plain");

// The format is checked as well as the text: data without any text also returns an empty string,
// which would pass for a copied empty text.
bool holdsOnly(const QClipboard *clipboard, const QString &text)
{
    const QMimeData *data = clipboard->mimeData(QClipboard::Clipboard);
    return data && data->hasFormat(kPlainText) && data->text() == text;
}

bool copyText(const QString &text, bool secret)
{
    // The clipboard needs a QGuiApplication; under a plain QCoreApplication, or none, the cast
    // gives null and the copy fails.
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app)
        return false;
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear(QClipboard::Clipboard);

    auto *data = new QMimeData;
    data->setText(text);
    if (secret)
        data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    clipboard->setMimeData(data, QClipboard::Clipboard); // the clipboard takes ownership
    if (holdsOnly(clipboard, text))
        return true;

    if (secret)
        return false; // a plain setText would drop the hint that keeps it out of clipboard history
    clipboard->setText(text, QClipboard::Clipboard);
    const bool ok = holdsOnly(clipboard, text);
    if (!ok)
        qCWarning(lcDesign) << "the clipboard refused a copy";
    return ok;
}

} // namespace

bool copyToPasteboard(const QString &text)
{
    return copyText(text, false);
}

bool copySecretToPasteboard(const QString &text)
{
    const bool ok = copyText(text, true);
    if (!ok)
        qCWarning(lcDesign) << "the clipboard refused a secret";
    return ok;
}

Pasteboard *Pasteboard::create(QQmlEngine *engine, QJSEngine *)
{
    // The engine is the parent, so the object is deleted with it.
    return new Pasteboard(engine);
}
