/*
 * Runs a process and gathers its output into one result. run() is built on stream(), which
 * delivers the output line by line and which SystemProcessRunner passes on to ShellRunner;
 * system() hands out the shared instance.
 */
#include "install/processrunner.h"

QCoro::Task<ShellRunner::Collected> ProcessRunner::run(QString program, QStringList arguments,
                                                       std::optional<QMap<QString, QString>> environment,
                                                       QString currentDirectory, ShellRunner::Channels channels,
                                                       QPointer<QObject> owner)
{
    ShellRunner::Collected collected;
    ShellRunner::Options options;
    options.environment = std::move(environment);
    options.currentDirectory = std::move(currentDirectory);
    options.channels = channels;
    options.owner = owner;
    // Both handlers hold `collected` by reference, which works because it lives in the coroutine's
    // frame while stream() is awaited. Each line gets a newline after it, so non-empty output ends
    // with one.
    options.onErrorLine = [&collected](const QString &line) {
        collected.errorOutput += line;
        collected.errorOutput += QLatin1Char('\n');
    };
    const ShellRunner::Outcome outcome = co_await stream(std::move(program), std::move(arguments), std::move(options),
                                                         [&collected](const QString &line) {
                                                             collected.output += line;
                                                             collected.output += QLatin1Char('\n');
                                                         });
    // The text gathered so far is returned even when there is an error, so callers must look at
    // `error` and `status` before relying on it.
    collected.status = outcome.status;
    collected.error = outcome.error;
    co_return collected;
}

ProcessRunner &ProcessRunner::system()
{
    // Built on the first call, once even with several threads, and kept until the program exits,
    // so the reference may be held.
    static SystemProcessRunner runner;
    return runner;
}

QCoro::Task<ShellRunner::Outcome> SystemProcessRunner::stream(QString program, QStringList arguments,
                                                              ShellRunner::Options options, ShellRunner::LineHandler onLine)
{
    return ShellRunner::stream(std::move(program), std::move(arguments), std::move(options), std::move(onLine));
}
