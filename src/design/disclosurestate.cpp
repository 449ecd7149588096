/*
 * Takes a details block through mounting, measuring, revealing and unmounting. A toggle or a
 * changed default passes through openChanged to reveal or collapse. Revealing an unmounted block
 * only mounts it hidden; its measured height then comes back through blockHeightChanged, which
 * reveals it. An animated collapse keeps the block mounted until collapseFinished is called with
 * the current id.
 */
#include "design/disclosurestate.h"

#include <QPointer>
#include <QTimer>

#include <cmath>

void DisclosureState::setStartsOpen(bool startsOpen)
{
    if (m_startsOpen == startsOpen)
        return;
    // Taken before the assignment, because isOpen reads m_startsOpen until the first toggle; after
    // one, openChanged sees no difference and does nothing.
    const bool wasOpen = isOpen();
    m_startsOpen = startsOpen;
    emit startsOpenChanged();
    emit stateChanged();
    openChanged(wasOpen);
}

void DisclosureState::setReduceMotion(bool reduceMotion)
{
    if (m_reduceMotion == reduceMotion)
        return;
    m_reduceMotion = reduceMotion;
    emit reduceMotionChanged();
}

qreal DisclosureState::frameHeight() const
{
    if (!m_revealed)
        return 0;
    return m_blockHeight > 0 ? m_blockHeight : -1;
}

void DisclosureState::toggle()
{
    const bool wasOpen = isOpen();
    m_toggled = !wasOpen;
    emit stateChanged();
    openChanged(wasOpen);
}

// Changes of `isOpen` after the first appearance reveal or collapse the block.
void DisclosureState::openChanged(bool wasOpen)
{
    if (!m_appeared || isOpen() == wasOpen)
        return;
    if (isOpen())
        reveal();
    else
        collapse();
}

void DisclosureState::appear()
{
    if (m_appeared)
        return;
    m_appeared = true;
    if (isOpen())
        set(true, true, false);
}

void DisclosureState::reveal()
{
    if (!m_mounted) {
        // Mounted collapsed; the measurement that follows comes back here.
        set(true, false, false);
        return;
    }
    set(true, true, !m_reduceMotion);
}

void DisclosureState::collapse()
{
    if (!m_mounted)
        return;
    if (m_reduceMotion) {
        set(true, false, false);
        unmount();
        return;
    }
    // Raised before set emits stateChanged, so whoever reads collapseID on that signal already
    // gets the new collapse's id.
    ++m_collapseID;
    set(true, false, true);
    emit collapseStarted(m_collapseID);
}

void DisclosureState::unmount()
{
    m_mounted = false;
    m_revealed = false;
    m_blockHeight = 0;
    emit stateChanged();
}

void DisclosureState::measured(qreal height)
{
    QPointer<DisclosureState> self(this);
    QTimer::singleShot(0, this, [self, height] {
        // A measurement that lands after the block was removed belongs to no block.
        if (self && self->m_mounted)
            self->blockHeightChanged(height);
    });
}

void DisclosureState::blockHeightChanged(qreal height)
{
    if (height != m_blockHeight || std::isnan(height) || std::isnan(m_blockHeight)) {
        m_blockHeight = height;
        emit stateChanged();
    }
    // Runs even when the height did not change: a block that measures 0 equals the value unmount
    // left and still has to be revealed.
    if (isOpen() && !m_revealed && m_mounted)
        reveal();
}

void DisclosureState::collapseFinished(int id)
{
    // If collapse 1 is cut short by reopening and collapse 2 begins, the end of 1 fails the id
    // test and the block stays mounted.
    if (id == m_collapseID && !isOpen())
        unmount();
}

void DisclosureState::set(bool mounted, bool revealed, bool animates)
{
    if (m_mounted == mounted && m_revealed == revealed && m_animates == animates)
        return;
    m_mounted = mounted;
    m_revealed = revealed;
    m_animates = animates;
    emit stateChanged();
}
