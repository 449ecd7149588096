#pragma once

// Work bound to a context object ends with that object.
//
// Hub requests (HubAPIClient::boundTo) and local programs (ShellRunner::Options::owner, the
// SSH runs) take a context QObject, usually the model that started them. When the context is
// destroyed while the work is in flight, the work stops at once (the reply is aborted, the
// program is stopped) and the awaiting coroutine resumes with OperationCancelled thrown.
//
// OperationCancelled is deliberately not a std::exception: handlers written for failures
// (`catch (const std::exception &)`, `catch (const HubRequestError &)`) never see it, so it
// unwinds every awaiting coroutine up to the task that started the chain, and no line after any
// of those co_awaits runs. Only `catch (...)` sees it, and such a handler must rethrow it first:
//
//     } catch (...) {
//         rethrowIfCancelled(std::current_exception());
//         ...
//     }
//
// With the packaged QCoro, destroying a Task does not stop its coroutine, so this is the one way
// to end work early.

#include <exception>

struct OperationCancelled
{
};

inline bool isCancellation(const std::exception_ptr &error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const OperationCancelled &) {
        return true;
    } catch (...) {
        return false;
    }
}

inline void rethrowIfCancelled(const std::exception_ptr &error)
{
    if (isCancellation(error))
        std::rethrow_exception(error);
}
