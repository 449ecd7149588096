/*
 * Supplies title, symbol and web address for each legal page, and offers them to QML through a
 * singleton parented to the engine. QML passes pages as plain integers, which are cast back to the
 * enum.
 */
#include "shell/legalpage.h"

#include "design/links.h"

#include <QVariantMap>

using namespace Qt::StringLiterals;

namespace LegalPage {

QList<Page> allCases()
{
    return {Privacy, Terms};
}

QString title(Page page)
{
    return page == Terms ? u"Terms of Use"_s : u"Privacy Policy"_s;
}

QString symbol(Page page)
{
    return page == Terms ? u"doc.text"_s : u"hand.raised"_s;
}

QString siteAddress()
{
    return QStringLiteral(CORVEL_SITE_URL);
}

QString siteDomain()
{
    return QUrl(siteAddress()).host();
}

QUrl url(Page page, const QString &site)
{
    QString base = site.isEmpty() ? siteAddress() : site;
    // Trailing slashes are removed because the paths below begin with one.
    while (base.endsWith(u'/'))
        base.chop(1);
    return QUrl(base + (page == Terms ? u"/terms"_s : u"/privacy"_s));
}

} // namespace LegalPage

LegalPages *LegalPages::create(QQmlEngine *engine, QJSEngine *)
{
    return new LegalPages(engine);
}

QVariantList LegalPages::pages() const
{
    QVariantList list;
    // Follows the order of allCases(), so QML shows the pages in that order.
    for (const LegalPage::Page page : LegalPage::allCases())
        list.append(QVariantMap{{u"page"_s, int(page)},
                                {u"title"_s, LegalPage::title(page)},
                                {u"symbol"_s, LegalPage::symbol(page)}});
    return list;
}

bool LegalPages::open(int page) const
{
    // The cast is unchecked, but url() treats every value except Terms as Privacy: open(7) leads
    // to the privacy page.
    return Links::open(LegalPage::url(LegalPage::Page(page)));
}
