#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The open and close sequence of a details disclosure, behind DetailsDisclosure.
//
// Opening mounts the block collapsed (height 0, transparent) so it can be measured; once its
// height arrives (`blockHeightChanged`, always on a later turn than the mounting) the block is
// revealed, growing to that height. Closing hides it first and unmounts it only when the collapse
// animation reports its end with the id that `collapseStarted` gave it, and only if no newer
// collapse began and the disclosure is still closed; reopening during a collapse therefore keeps
// the block. With reduce motion, reveals happen without animation and a close unmounts at once.
//
// `toggled` is the user's choice once the header was clicked; until then `startsOpen` decides.
class DisclosureState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool startsOpen READ startsOpen WRITE setStartsOpen NOTIFY startsOpenChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY stateChanged)
    Q_PROPERTY(bool isToggled READ isToggled NOTIFY stateChanged)
    Q_PROPERTY(bool isMounted READ isMounted NOTIFY stateChanged)
    Q_PROPERTY(bool isRevealed READ isRevealed NOTIFY stateChanged)
    // Whether the latest change of `isRevealed` should animate.
    Q_PROPERTY(bool animates READ animates NOTIFY stateChanged)
    Q_PROPERTY(qreal blockHeight READ blockHeight NOTIFY stateChanged)
    Q_PROPERTY(int collapseID READ collapseID NOTIFY stateChanged)
    // The height given to the block: 0 while hidden, the measured height while revealed, and
    // -1 (no constraint: the block's natural height) while revealed but not yet measured.
    Q_PROPERTY(qreal frameHeight READ frameHeight NOTIFY stateChanged)

public:
    explicit DisclosureState(QObject *parent = nullptr) : QObject(parent) {}

    bool startsOpen() const { return m_startsOpen; }
    void setStartsOpen(bool startsOpen);
    bool reduceMotion() const { return m_reduceMotion; }
    void setReduceMotion(bool reduceMotion);

    bool isOpen() const { return m_toggled.value_or(m_startsOpen); }
    bool isToggled() const { return m_toggled.has_value(); }
    bool isMounted() const { return m_mounted; }
    bool isRevealed() const { return m_revealed; }
    bool animates() const { return m_animates; }
    qreal blockHeight() const { return m_blockHeight; }
    int collapseID() const { return m_collapseID; }
    qreal frameHeight() const;

    // The header's click.
    Q_INVOKABLE void toggle();
    // The disclosure came on screen: an open one shows its block at once, without animation.
    Q_INVOKABLE void appear();
    Q_INVOKABLE void reveal();
    Q_INVOKABLE void collapse();
    Q_INVOKABLE void unmount();
    // A measurement of the block's height, taken while it is laid out: handed on to
    // `blockHeightChanged` on a later turn of the event loop, never during the layout itself.
    Q_INVOKABLE void measured(qreal height);
    Q_INVOKABLE void blockHeightChanged(qreal height);
    // The collapse animation with this id came to its natural end.
    Q_INVOKABLE void collapseFinished(int id);

signals:
    void startsOpenChanged();
    void reduceMotionChanged();
    void stateChanged();
    // A collapse began that should animate; report its end with `collapseFinished(collapseId)`.
    void collapseStarted(int collapseId);

private:
    void openChanged(bool wasOpen);
    void set(bool mounted, bool revealed, bool animates);

    bool m_startsOpen = false;
    bool m_reduceMotion = false;
    std::optional<bool> m_toggled;
    bool m_appeared = false;
    bool m_mounted = false;
    bool m_revealed = false;
    bool m_animates = false;
    qreal m_blockHeight = 0;
    int m_collapseID = 0;
};
