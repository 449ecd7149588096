#pragma once

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QStringDecoder>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

// The one place where Corvel starts a local program (ssh, ssh-keygen, system tools).
// Models reach it through the ProcessRunner seam (install/processrunner.h).
//
// A run launches the program directly (no shell), hands its output to the caller
// line by line on the main thread while it runs, can feed a short text to its
// standard input, can stop it at a time-out, and reports its exit status.
namespace ShellRunner {

using LineHandler = std::function<void(const QString &line)>;

// Whether standard error joins standard output in one stream (the usual case:
// ssh's diagnostics and the remote script's output arrive interleaved in the order
// written) or is delivered to its own handler.
enum class Channels { Merged, Separate };

// Status of a run that never started.
inline constexpr int kLaunchFailedStatus = -1;
// Status of a run that the time-out stopped (the number of the terminate signal).
inline constexpr int kTimedOutStatus = 15;

struct ShellError
{
    enum class Kind { LaunchFailed, Refused };
    Kind kind = Kind::LaunchFailed;
    // For LaunchFailed: the system's reason. For Refused: the whole sentence.
    QString detail;

    // The sentence to show: "Could not launch process: " and the reason for a
    // launch failure; the caller's own sentence for a run it refused to start.
    QString description() const;
};

struct Options
{
    // Entries added to (or replacing those of) the app's own environment. None:
    // the program inherits the app's environment unchanged.
    std::optional<QMap<QString, QString>> environment;
    // Empty: the app's working directory.
    QString currentDirectory;
    // Written once, unchanged, right after the launch, then standard input is
    // closed. None: standard input is the null device, so a program that reads it
    // sees end of file at once and can never wait for typed input.
    std::optional<QByteArray> input;
    // None: no time-out. When due, the program gets the terminate signal and the
    // run reports kTimedOutStatus. A program that ignores it is killed after
    // killGrace, so a time-out always ends the run.
    std::optional<std::chrono::milliseconds> timeout;
    std::chrono::milliseconds killGrace{5000};
    Channels channels = Channels::Merged;
    // Receives the lines of standard error when channels is Separate.
    LineHandler onErrorLine;
    // When set: no line handler is called once this object is gone, its
    // destruction stops the program, and the run then throws OperationCancelled
    // (platform/cancellation.h) instead of completing.
    QPointer<QObject> owner;
};

struct Outcome
{
    // The exit code, or the number of the signal that ended the program
    // (kTimedOutStatus after a time-out), or kLaunchFailedStatus.
    int status = kLaunchFailedStatus;
    bool timedOut = false;
    std::optional<ShellError> error;

    bool launched() const { return !error.has_value(); }
};

struct Collected
{
    int status = kLaunchFailedStatus;
    // Every line, each followed by one line feed (the trimmed last partial line too).
    QString output;
    // Standard error in the same form, when the run kept it separate.
    QString errorOutput;
    std::optional<ShellError> error;
};

// Runs `program` with `arguments` and delivers each line of its output to `onLine`
// on the calling (main) thread as it arrives. A line ends at a line feed; a
// carriage return right before that line feed is not part of the line (OpenSSH
// ends its own messages with CR LF), and a lone carriage return is ordinary text.
// Output is decoded as UTF-8 across reads, so a character split between two
// reads arrives whole. At the end, the text after the last line feed, trimmed of
// white space, is delivered as a last line when not empty. The call completes
// after the last line was delivered.
QCoro::Task<Outcome> stream(QString program, QStringList arguments, Options options, LineHandler onLine);

// The same with standard input on the null device and no time-out, collecting
// the output.
QCoro::Task<Collected> run(QString program, QStringList arguments,
                           std::optional<QMap<QString, QString>> environment = std::nullopt,
                           QString currentDirectory = {}, Channels channels = Channels::Merged);

// The first path in `candidates` that is an executable file, in list order.
std::optional<QString> firstExecutable(const QStringList &candidates);

// Whether `path` is an executable regular file.
bool isExecutableFile(const QString &path);

// Cuts a byte stream into lines by the rule of stream(). Exposed for tests.
class LineSplitter
{
public:
    void feed(QByteArrayView bytes, const LineHandler &onLine);
    // Delivers the trimmed rest, when not empty, and empties the buffer.
    void finish(const LineHandler &onLine);

private:
    QStringDecoder m_decoder{QStringDecoder::Utf8};
    QString m_buffer;
};

} // namespace ShellRunner
