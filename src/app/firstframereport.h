// The first-frame report bench/startup reads from Corvel and from its own bare window.
#pragma once

#include <QQuickItem>
#include <QQuickWindow>
#include <QTextStream>

#include <atomic>
#include <memory>
#include <sys/resource.h>
#include <time.h>

namespace firstframe {

inline qint64 monotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// The item is on screen: it and every item above it visible and not fully transparent, and it
// has an area.
inline bool isShown(const QQuickItem *item)
{
    if (!item || item->width() <= 0 || item->height() <= 0)
        return false;
    for (const QQuickItem *p = item; p; p = p->parentItem()) {
        if (!p->isVisible() || p->opacity() <= 0)
            return false;
    }
    return true;
}

// The first item under `root` named `name` that is shown; with no name, the first shown item
// that draws anything (a rectangle, a text, an image).
inline const QQuickItem *shownContent(const QQuickItem *root, const QString &name)
{
    if (!root || !root->isVisible() || root->opacity() <= 0)
        return nullptr;
    const bool matches = name.isEmpty() ? bool(root->flags() & QQuickItem::ItemHasContents) : root->objectName() == name;
    if (matches && isShown(root))
        return root;
    for (const QQuickItem *child : root->childItems()) {
        if (const QQuickItem *found = shownContent(child, name))
            return found;
    }
    return nullptr;
}

// When the environment names a launch time (CORVEL_LAUNCH_NS, monotonic nanoseconds), prints
// once, at the first swapped frame that shows content, one line:
//   first-frame-ms <since launch> cpu-ms <process CPU time> minflt <minor faults> majflt <major faults> frames <n>
// A frame shows content when the scene it drew was synchronized while the content was shown:
// with CORVEL_FIRST_FRAME_ITEM set, an item of that object name; otherwise any item that draws.
// Frames swapped before that (a window's first, empty pass) are only counted, in `frames`.
// CPU time and faults count every thread of the process, from exec on; they suffer far less
// than wall time from other work on the machine.
inline void reportTo(QQuickWindow *window)
{
    if (!window || !qEnvironmentVariableIsSet("CORVEL_LAUNCH_NS"))
        return;
    const qint64 launched = qEnvironmentVariable("CORVEL_LAUNCH_NS").toLongLong();
    struct State
    {
        QString item = qEnvironmentVariable("CORVEL_FIRST_FRAME_ITEM");
        std::atomic<bool> synced{false};
        bool reported = false;
        int earlierFrames = 0;
    };
    auto state = std::make_shared<State>();
    // Items are read while the scene is synchronized: the main thread waits meanwhile.
    QObject::connect(window, &QQuickWindow::beforeSynchronizing, window, [window, state] {
        if (!state->synced && shownContent(window->contentItem(), state->item))
            state->synced = true;
    }, Qt::DirectConnection);
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [launched, state] {
        if (state->reported)
            return;
        if (!state->synced) {
            ++state->earlierFrames;
            return;
        }
        state->reported = true;
        const qint64 now = monotonicNs();
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const double cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
            + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
        QTextStream(stdout) << "first-frame-ms " << (now - launched) / 1e6 << " cpu-ms " << cpuMs << " minflt "
                            << usage.ru_minflt << " majflt " << usage.ru_majflt << " frames " << state->earlierFrames
                            << Qt::endl;
    }, Qt::DirectConnection);
}

} // namespace firstframe
