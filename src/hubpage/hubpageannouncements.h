#pragma once

// What the hub page tells a screen reader of its own accord, as sentences for the view's
// Announcer: the hub going offline, and coming back online. (The cards announce their own
// changes.) The first answer after the page opens is not announced: the header shows it, and
// the user has just asked for the page.

#include "connection/hubstatusmonitor.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

class HubPageModel;
Q_MOC_INCLUDE("hubpage/hubpagemodel.h")

namespace hubpageannouncements {

// The sentence for a hub named `name` whose reachability went from `before` to `after`
// (checking counts as no news); nothing when there is no news.
std::optional<QString> connectionSentence(const QString &name, HubConnection before, HubConnection after);

} // namespace hubpageannouncements

class HubPageAnnouncements : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(HubPageModel *page READ page WRITE setPage NOTIFY pageChanged)

public:
    explicit HubPageAnnouncements(QObject *parent = nullptr);

    HubPageModel *page() const;
    void setPage(HubPageModel *page);

signals:
    void pageChanged();
    void announced(const QString &sentence);

private:
    void headerChanged();

    QPointer<HubPageModel> m_page;
    // The last answer that was news: online or offline; checking until the first.
    HubConnection m_known = HubConnection::Checking;
};
