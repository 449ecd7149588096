// Skips Qt's OpenGL check at start-up while the driver is the one it last passed on.
#pragma once

#include <QByteArray>
#include <QString>

namespace startup {

// Before it picks the scene graph's render loop, Qt's X11 OpenGL support checks on the main
// thread whether the driver may draw on a thread of its own: it makes a throwaway context and
// reads the driver's names. That costs tens of milliseconds before the first window, on every
// start. Qt skips the check when QT_OPENGL_NO_SANITY_CHECK is set (and then lets the driver draw
// on its own thread). RenderLoopCheck remembers, in a small file, the identity of the driver on
// which the check passed, and sets the variable only while this start's driver has that same
// identity, so the answer is always the one Qt's own check gave for this driver. A driver that
// failed the check, a driver whose identity cannot be told, and a user who chose the render loop
// through the environment get Qt's check as always.
//
// In main: make it first, before any thread starts (it may set the variable, which must not
// happen while other threads read the environment); confirm() with the driver's identity before
// the first window; settle() once the render loop has been picked.
class RenderLoopCheck
{
public:
    explicit RenderLoopCheck(QString file = defaultFile());

    // The driver identity of this start, read on the warm-up thread; empty when it cannot be
    // told. Keeps the variable only when it is the remembered identity.
    void confirm(const QByteArray &driverIdentity);
    // After the render loop has been picked (the first window exists): clears the variable, so
    // that programs Corvel starts do not inherit it. When Qt's own check ran on a driver with an
    // identity: remembers the driver if the check allowed threaded drawing, else forgets any
    // remembered one.
    void settle(bool threadedDrawingAllowed);

    // Whether Qt's check is being skipped (until settle()).
    bool skipping() const { return m_skipping; }

    // ~/.cache/vantory-corvel/render-loop (XDG_CACHE_HOME when set).
    static QString defaultFile();
    static constexpr const char *kVariable = "QT_OPENGL_NO_SANITY_CHECK";

private:
    QString m_file;
    QByteArray m_remembered;
    QByteArray m_identity;
    bool m_enabled = false;    // the environment leaves the render loop to Qt
    bool m_skipping = false;
    bool m_settled = false;
};

} // namespace startup
