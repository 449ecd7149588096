/*
 * Turns the application's event stream into the closing rules of a menu. While the card is open,
 * eventFilter() passes each event to handleEvent(), whose result decides whether Qt goes on
 * delivering it. open() and close() move the filter together with the open flag, so a closed card
 * inspects no input.
 */
#include "shell/menucardmodel.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QQuickWindow>

MenuCardModel::MenuCardModel(QObject *parent) : QObject(parent) {}

MenuCardModel::~MenuCardModel()
{
    if (m_watching && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

void MenuCardModel::setCard(QQuickItem *card)
{
    if (m_card == card)
        return;
    m_card = card;
    emit cardChanged();
}

void MenuCardModel::open()
{
    if (m_open)
        return;
    // The flag and the filter are settled before the signal, so a handler that reads them or calls
    // close() meets a consistent state.
    m_open = true;
    if (!m_watching && QCoreApplication::instance()) {
        QCoreApplication::instance()->installEventFilter(this);
        m_watching = true;
    }
    emit isOpenChanged();
}

void MenuCardModel::close()
{
    if (!m_open)
        return;
    m_open = false;
    if (m_watching && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    m_watching = false;
    emit isOpenChanged();
}

bool MenuCardModel::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_open)
        return false;
    return handleEvent(watched, event);
}

bool MenuCardModel::handleEvent(QObject *receiver, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ApplicationStateChange:
        if (static_cast<QApplicationStateChangeEvent *>(event)->applicationState() != Qt::ApplicationActive)
            close();
        return false;
    case QEvent::KeyPress:
        // Keys reach the window first and then its focus item: judge each key once, at the window.
        if (!receiver || !receiver->isWindowType())
            return false;
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            close();
            return true;
        }
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        break;
    default:
        return false;
    }
    // A press reaches its window first and then the items under it: judge it at the window.
    if (!receiver || !receiver->isWindowType())
        return false;
    auto *eventWindow = static_cast<QWindow *>(receiver);
    QQuickWindow *cardWindow = m_card ? m_card->window() : nullptr;
    // A card item that was destroyed reads as null here, which makes this false: the press closes
    // the card and travels on.
    const bool sameWindow = m_card && cardWindow == eventWindow;
    if (sameWindow && m_card->isVisible()) {
        // Scene coordinates are comparable only within one window, hence the check above. For an
        // unscaled 200 by 100 card at (50, 40), a press at (60, 50) maps to (10, 10) and counts as
        // inside.
        const QPointF inCard = m_card->mapFromScene(static_cast<QMouseEvent *>(event)->scenePosition());
        if (QRectF(0, 0, m_card->width(), m_card->height()).contains(inCard))
            return false;
    }
    close();
    return sameWindow;
}
