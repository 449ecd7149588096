#pragma once

// Blocking waits on coroutines for tests.
//
// QCoro::waitFor() in the packaged QCoro never returns when the task throws (its helper coroutine
// skips quitting the event loop). awaitTask() waits the same way but hands the exception back.

#include <QCoroTask>
#include <QEventLoop>

#include <exception>
#include <optional>

namespace detail {

template <typename T>
QCoro::Task<> runCapturing(QEventLoop &loop, bool &done, std::optional<T> &result, std::exception_ptr &error, QCoro::Task<T> task)
{
    try {
        result.emplace(co_await std::move(task));
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}

inline QCoro::Task<> runCapturingVoid(QEventLoop &loop, bool &done, std::exception_ptr &error, QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}

} // namespace detail

// Runs the task to its end; returns its value or rethrows its exception.
template <typename T>
T awaitTask(QCoro::Task<T> task)
{
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        detail::runCapturingVoid(loop, done, error, std::move(task));
        if (!done)
            loop.exec();
        if (error)
            std::rethrow_exception(error);
    } else {
        std::optional<T> result;
        detail::runCapturing<T>(loop, done, result, error, std::move(task));
        if (!done)
            loop.exec();
        if (error)
            std::rethrow_exception(error);
        return std::move(*result);
    }
}

// Runs the task to its end and gives back what it threw, or null.
template <typename T>
std::exception_ptr failureOf(QCoro::Task<T> task)
{
    try {
        awaitTask(std::move(task));
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}
