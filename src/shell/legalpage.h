#pragma once

// The two legal pages on the maker's web site, in the order every list of them uses: privacy,
// then terms. The site's address is a build setting; the paths "/privacy" and "/terms" are fixed.

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QQmlEngine>
class QJSEngine;

namespace LegalPage {
Q_NAMESPACE
QML_ELEMENT
enum Page { Privacy, Terms };
Q_ENUM_NS(Page)

QList<Page> allCases();
QString title(Page page);
QString symbol(Page page);
// The page's address on `site` (the build's site unless given).
QUrl url(Page page, const QString &site = {});
// The build's site address and its host, the domain named in the settings window.
QString siteAddress();
QString siteDomain();
} // namespace LegalPage

// The pages for QML: `LegalPages.pages` lists {page, title, symbol}; open() hands a page's
// address to the user's browser.
class LegalPages : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QVariantList pages READ pages CONSTANT)

public:
    static LegalPages *create(QQmlEngine *, QJSEngine *);

    QVariantList pages() const;
    Q_INVOKABLE QUrl url(int page) const { return LegalPage::url(LegalPage::Page(page)); }
    Q_INVOKABLE bool open(int page) const;

private:
    explicit LegalPages(QObject *parent = nullptr) : QObject(parent) {}
};
