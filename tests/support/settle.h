#pragma once

#include <QCoreApplication>
#include <QEvent>

// Lets work cancelled by the test (an owner destroyed mid-request, a monitor gone mid-sweep) run
// to its end before the test goes on or the program exits: QCoro resumes an awaiting coroutine
// through a queued call, and an aborted reply is deleted later, so the last steps of such work are
// posted events. Delivers them turn after turn, without sleeping and without waiting for any I/O.
inline void settleQueuedWork(int turns = 16)
{
    for (int i = 0; i < turns; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
