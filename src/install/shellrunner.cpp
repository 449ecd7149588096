/*
 * Runs a local program with QProcess and delivers its output as text lines while it runs. stream()
 * makes its connections before the start, then awaits start and end on the event loop while
 * arriving bytes pass through one LineSplitter per channel to the handlers. A time-out or the
 * owner's destruction only stops the process; the code after the wait then flushes the remaining
 * output and decides between a status and a cancellation. run() takes the route through the system
 * ProcessRunner.
 */
#include "install/shellrunner.h"

#include "install/logging.h"
#include "install/processrunner.h"
#include "platform/cancellation.h"

#include <QCoroProcess>
#include <QCoroSignal>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

#include <memory>

namespace ShellRunner {

QString ShellError::description() const
{
    // The detail of a refusal is shown as it stands, because no launch was attempted.
    if (kind == Kind::Refused)
        return detail;
    return QStringLiteral("Could not launch process: ") + detail;
}

void LineSplitter::feed(QByteArrayView bytes, const LineHandler &onLine)
{
    if (bytes.isEmpty())
        return;
    // The decoder keeps an incomplete multi-byte sequence until the next read,
    // so a character split across reads is neither lost nor garbled.
    m_buffer += m_decoder.decode(bytes);
    qsizetype start = 0;
    // Takes out complete lines and leaves the rest buffered: "ab\r\ncd" delivers "ab" and keeps
    // "cd". A line waits for its LF, so a CR LF pair split across two reads is still removed
    // whole.
    for (;;) {
        const qsizetype lf = m_buffer.indexOf(QLatin1Char('\n'), start);
        if (lf < 0)
            break;
        qsizetype end = lf;
        if (end > start && m_buffer.at(end - 1) == QLatin1Char('\r'))
            --end;
        const QString line = m_buffer.mid(start, end - start);
        start = lf + 1;
        if (onLine)
            onLine(line);
    }
    m_buffer.remove(0, start);
}

void LineSplitter::finish(const LineHandler &onLine)
{
    // Delivers a last line that had no newline. Unlike feed(), this trims white space at both
    // ends, and a rest of blanks alone gives no line.
    const QString rest = m_buffer.trimmed();
    m_buffer.clear();
    if (!rest.isEmpty() && onLine)
        onLine(rest);
}

bool isExecutableFile(const QString &path)
{
    const QFileInfo info(path);
    // isFile() is needed as well, since directories usually carry the execute permission too.
    return info.isFile() && info.isExecutable();
}

std::optional<QString> firstExecutable(const QStringList &candidates)
{
    for (const QString &path : candidates) {
        if (isExecutableFile(path))
            return path;
    }
    return std::nullopt;
}

QCoro::Task<Outcome> stream(QString program, QStringList arguments, Options options, LineHandler onLine)
{
    Outcome outcome;
    // Declared before the process so that they outlive every connection to it.
    LineSplitter outSplitter;
    LineSplitter errSplitter;

    // Noted at the start, because a null pointer later could mean either a destroyed owner or none
    // at all.
    const bool hasOwner = !options.owner.isNull();
    const QPointer<QObject> owner = options.owner;
    // Wraps a handler so that output still arriving after the owner's destruction is dropped; the
    // handler may refer to things that went with the owner.
    const auto guarded = [hasOwner, owner](LineHandler handler) {
        return [hasOwner, owner, handler = std::move(handler)](const QString &line) {
            if ((hasOwner && !owner) || !handler)
                return;
            handler(line);
        };
    };
    const LineHandler deliverOut = guarded(std::move(onLine));
    const LineHandler deliverErr = guarded(options.onErrorLine);

    auto process = std::make_unique<QProcess>();
    QProcess *p = process.get();
    p->setProgram(program);
    p->setArguments(arguments);
    // The given variables are added to the inherited environment and replace those of the same
    // name.
    if (options.environment) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (auto it = options.environment->cbegin(); it != options.environment->cend(); ++it)
            env.insert(it.key(), it.value());
        p->setProcessEnvironment(env);
    }
    if (!options.currentDirectory.isEmpty())
        p->setWorkingDirectory(options.currentDirectory);
    p->setProcessChannelMode(options.channels == Channels::Merged ? QProcess::MergedChannels
                                                                  : QProcess::SeparateChannels);
    // A program that reads its input then sees the end at once instead of waiting for it.
    if (!options.input)
        p->setStandardInputFile(QProcess::nullDevice());

    // With merged channels the error output arrives here too, so the second connection matters
    // only for separate ones.
    QObject::connect(p, &QProcess::readyReadStandardOutput, p,
                     [&] { outSplitter.feed(p->readAllStandardOutput(), deliverOut); });
    QObject::connect(p, &QProcess::readyReadStandardError, p,
                     [&] { errSplitter.feed(p->readAllStandardError(), deliverErr); });
    // With the process as context, the connection ends with it, and an owner destroyed later
    // cannot reach a dead pointer.
    if (hasOwner && owner)
        QObject::connect(owner.data(), &QObject::destroyed, p, [p] { p->kill(); });

    p->start(QIODevice::ReadWrite);
    // Starting ends in Running, or in NotRunning when the launch failed.
    if (p->state() == QProcess::Starting)
        co_await qCoro(p, &QProcess::stateChanged);
    if (p->state() != QProcess::Running) {
        outcome.error = ShellError{ShellError::Kind::LaunchFailed, p->errorString()};
        qCDebug(lcInstall) << "could not launch" << program << p->errorString();
        co_return outcome;
    }

    QTimer stopTimer;
    QTimer killTimer;
    if (options.timeout) {
        stopTimer.setSingleShot(true);
        killTimer.setSingleShot(true);
        QObject::connect(&killTimer, &QTimer::timeout, p, [p] { p->kill(); });
        // Stops in two steps: terminate() asks the program to end, and kill() follows if it is
        // still there after the grace period. With a time-out of 5 s and a grace of 2 s, a program
        // that ignores the request is killed after about 7 s.
        QObject::connect(&stopTimer, &QTimer::timeout, p, [&, p] {
            if (p->state() == QProcess::NotRunning)
                return;
            outcome.timedOut = true;
            p->terminate();
            killTimer.start(options.killGrace);
        });
        stopTimer.start(*options.timeout);
    }

    if (options.input) {
        p->write(*options.input);
        // Qt closes the channel only after the queued input is written; the program needs that end
        // to know the input is complete.
        p->closeWriteChannel();
    }

    // The wait itself has no limit (-1); the timers and the owner connection bound it by stopping
    // the process. A process that has already ended is not awaited.
    if (p->state() != QProcess::NotRunning)
        co_await qCoro(p).waitForFinished(-1);
    stopTimer.stop();
    killTimer.stop();

    // Output written just before the end may still be waiting in the pipes.
    outSplitter.feed(p->readAllStandardOutput(), deliverOut);
    if (options.channels == Channels::Separate)
        errSplitter.feed(p->readAllStandardError(), deliverErr);
    // Must follow the final reads above, or the last line could be delivered in two pieces.
    outSplitter.finish(deliverOut);
    errSplitter.finish(deliverErr);

    // The owner is gone: the program was stopped for it, and nobody may continue.
    if (hasOwner && !owner)
        throw OperationCancelled{};

    // The time-out takes precedence, even when the program answered terminate() with a normal exit
    // code.
    if (outcome.timedOut)
        outcome.status = kTimedOutStatus;
    else
        outcome.status = p->exitCode(); // the signal number when a signal ended it
    co_return outcome;
}

QCoro::Task<Collected> run(QString program, QStringList arguments,
                           std::optional<QMap<QString, QString>> environment, QString currentDirectory,
                           Channels channels)
{
    // No owner is passed on, so a run started here is not tied to any object's lifetime.
    return ProcessRunner::system().run(std::move(program), std::move(arguments), std::move(environment),
                                       std::move(currentDirectory), channels);
}

} // namespace ShellRunner
