#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// Puts `text` on the system clipboard as plain text, replacing whatever it held, and tells
// whether the clipboard now holds exactly that text (read back, not assumed). Tries twice:
// once with a fresh plain-text item, then once through the clipboard's own text setter.
// Main thread only; shows nothing and keeps nothing.
bool copyToPasteboard(const QString &text);

// copyToPasteboard for a secret (an API key, a password): the same read-back, and the data is
// marked for clipboard managers not to keep it in their history ("x-kde-passwordManagerHint:
// secret"). Nothing about the text is logged.
bool copySecretToPasteboard(const QString &text);

// `copyToPasteboard` for QML: `Pasteboard.copyToPasteboard(text)`.
class Pasteboard : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static Pasteboard *create(QQmlEngine *, QJSEngine *);

    Q_INVOKABLE bool copyToPasteboard(const QString &text) const { return ::copyToPasteboard(text); }

private:
    explicit Pasteboard(QObject *parent = nullptr) : QObject(parent) {}
};
