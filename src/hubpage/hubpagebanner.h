#pragma once

// HubPageBanner: the sentence of the hub page's banner above the tab content (HubDetailView.qml).
//
// The page's load writes its own sentence (HubPageModel::loadError). Two cards whose changes run
// on while the user looks at another tab keep their failure in a small object the page owns: the
// radio switch (HubRadioSwitch::failure) and the Zigbee network switch
// (HubZigbeeNetworkSwitch::failure). Each of those is the card's own sentence, and each goes with
// the next settled load. The banner shows the newest card failure while there is
// one, and the load's sentence otherwise: a card failure always comes after the load that the
// page shows, since the next load clears it.
//
// Main thread only.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

class HubPageModel;
Q_MOC_INCLUDE("hubpage/hubpagemodel.h")

class HubPageBanner : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(HubPageModel *page READ page WRITE setPage NOTIFY pageChanged)
    Q_PROPERTY(QString text READ text NOTIFY textChanged)

public:
    explicit HubPageBanner(QObject *parent = nullptr);

    HubPageModel *page() const { return m_page; }
    void setPage(HubPageModel *page);
    QString text() const { return m_text; }

signals:
    void pageChanged();
    void textChanged();

private:
    struct Failure
    {
        const QObject *card;
        QString sentence;
    };
    void noteFailure(const QObject *card, const QString &sentence);
    void update();

    QPointer<HubPageModel> m_page;
    QList<QMetaObject::Connection> m_connections;
    QList<Failure> m_failures; // the cards' failures, the newest first
    QString m_text;
};
