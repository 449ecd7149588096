#pragma once

#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <chrono>

// Waits `duration` on the boot clock (BootClockTimer: a wait that spans a suspend ends that
// much wall time after it began) and returns.
//
// The wait belongs to `context`: when the context is destroyed the wait ends at once by throwing
// OperationCancelled (platform/cancellation.h), and a context already gone throws without
// waiting. The wake-up for a destroyed context is queued, so destroying the context never
// resumes the sleeper inside the destructor: the code that destroyed it carries on first.
QCoro::Task<> sleepFor(std::chrono::milliseconds duration, QPointer<QObject> context);
