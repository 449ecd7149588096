#pragma once

// MenuCardModel: the open state of a card drawn inside a window that behaves like a menu (the
// sidebar's Help card).
//
// While open, and only then, it watches the application's input through one event filter on the
// application object:
// - a mouse press (any button) inside the card is let through, so its rows work;
// - a press anywhere else closes the card; it is consumed when it lands in the card's own window
//   (so it does not also act on what lies beneath), and let through in another window, where it
//   acts as usual;
// - Escape closes the card and is consumed; every other key is let through and the card stays;
// - the application turning inactive (another application took over) closes the card.
// Opening an open card and closing a closed one change nothing, so each open installs exactly
// one filter and each close removes it. Without a card item every press closes the card and is
// let through.

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class MenuCardModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY isOpenChanged)
    // The item that covers the card exactly; set by the card's host.
    Q_PROPERTY(QQuickItem *card READ card WRITE setCard NOTIFY cardChanged)

public:
    explicit MenuCardModel(QObject *parent = nullptr);
    ~MenuCardModel() override;

    bool isOpen() const { return m_open; }
    bool isWatching() const { return m_watching; }
    QQuickItem *card() const { return m_card; }
    void setCard(QQuickItem *card);

    Q_INVOKABLE void open();
    Q_INVOKABLE void close();
    Q_INVOKABLE void toggle() { m_open ? close() : open(); }

    // The input rule for one event sent to `receiver`: true consumes it.
    bool handleEvent(QObject *receiver, QEvent *event);

signals:
    void isOpenChanged();
    void cardChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_open = false;
    bool m_watching = false;
    QPointer<QQuickItem> m_card;
};
