#pragma once

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// Opening addresses that screens show as links. Only web and mail addresses are handed to the
// system (https and http with a host, mailto with an address); anything else, such as file,
// javascript or a custom scheme, is refused and logged, so a text from outside can never make
// a link start a program or open a local file.
namespace Links {

bool isOpenable(const QUrl &url);
// Opens `url` with the user's browser or mail program; false when refused or when the system
// could not open it.
bool open(const QUrl &url);

} // namespace Links

class LinkOpener : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Links)
    QML_SINGLETON

public:
    static LinkOpener *create(QQmlEngine *, QJSEngine *);

    Q_INVOKABLE bool isOpenable(const QUrl &url) const { return Links::isOpenable(url); }
    Q_INVOKABLE bool open(const QUrl &url) const { return Links::open(url); }

private:
    explicit LinkOpener(QObject *parent = nullptr) : QObject(parent) {}
};
