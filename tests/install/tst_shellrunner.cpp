// The process runner against real sh programs.
#include "install/shellrunner.h"
#include "platform/cancellation.h"

#include "coroutines.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace std::chrono_literals;

namespace {

// Runs short programs through ShellRunner and checks what a caller receives: lines, exit status,
// timeout flag, launch error or cancellation. Several tests use streamSh(), which waits for a
// streamed run and returns its lines beside its outcome; the others call stream() or run()
// directly to control timing, ownership or the program path. Methods ending in _data supply the
// rows for the test of the same name. Real processes are started, so some tests also measure time,
// with limits well below the ten-second sleeps in their scripts.
struct StreamResult
{
    ShellRunner::Outcome outcome;
    QStringList lines;
};

// The line callback writes into the local result by reference, which relies on awaitTask()
// returning only once the run is over. A caller's own callbacks in options need their captured
// variables to live just as long.
StreamResult streamSh(const QString &script, ShellRunner::Options options = {})
{
    StreamResult result;
    result.outcome = awaitTask(ShellRunner::stream(
        QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}, std::move(options),
        [&result](const QString &line) { result.lines << line; }));
    return result;
}

} // namespace

class TestShellRunner : public QObject
{
    Q_OBJECT
private slots:
    void lines_data();
    void lines();
    void timeOut_data();
    void timeOut();
    void linesArriveWhileRunning();
    void input();
    void environmentAndDirectory();
    void separateChannels();
    void launchFailure_data();
    void launchFailure();
    void collectingRun();
    void ownerGoneStopsProgram();
    void firstExecutable();
};

void TestShellRunner::lines_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("status");

    // Text after the last newline is delivered as a line when the program ends. The doubled
    // backslash leaves \n for the shell's printf to expand.
    QTest::addRow("two words, no final newline") << "printf 'one\\ntwo'" << QStringList{"one", "two"} << 0;
    QTest::addRow("empty line kept") << "printf 'a\\n\\nb\\n'" << QStringList{"a", "", "b"} << 0;
    // Only an unfinished last line is trimmed; the "inner spaces kept" row shows that a line ended
    // by a newline keeps its blanks.
    QTest::addRow("partial last line trimmed") << "printf '  word  '" << QStringList{"word"} << 0;
    QTest::addRow("final newline adds no line") << "printf 'a\\nb\\n'" << QStringList{"a", "b"} << 0;
    QTest::addRow("CR LF ends a line without its CR") << "printf 'one\\r\\ntwo\\r\\n'" << QStringList{"one", "two"} << 0;
    QTest::addRow("lone CR is text") << "printf 'a\\rb\\n'" << QStringList{"a\rb"} << 0;
    QTest::addRow("inner spaces kept") << "printf '  in  \\n'" << QStringList{"  in  "} << 0;
    QTest::addRow("stderr only") << "printf 'oops\\n' >&2" << QStringList{"oops"} << 0;
    // By default both channels arrive through one callback in the order written, which two pipes
    // read separately could not guarantee.
    QTest::addRow("stdout and stderr in write order")
        << "echo out; echo err >&2; echo out2" << QStringList{"out", "err", "out2"} << 0;
    // The dash is the three bytes E2 80 94, and the last one comes 0.2 seconds later. Decoding
    // each chunk on its own would give replacement characters.
    QTest::addRow("UTF-8 character split across writes")
        << "printf '@@STEP:a\\342\\200'; sleep 0.2; printf '\\224b@@\\n'" << QStringList{"@@STEP:a—b@@"} << 0;
    // Byte FF cannot occur in UTF-8, so it becomes U+FFFD while the text around it survives.
    QTest::addRow("invalid byte does not drop the line")
        << "printf 'x\\377y\\n'" << QStringList{QString("x") + QChar(0xFFFD) + "y"} << 0;
    QTest::addRow("exit status") << "echo x; exit 3" << QStringList{"x"} << 3;
    // cat returns at once only if its input is already at the end; with an input left open the run
    // would hang.
    QTest::addRow("no input means end of file") << "cat; echo done" << QStringList{"done"} << 0;
    // The status is the bare signal number 9, not the 137 a shell would report, so by status alone
    // it looks like "exit 9".
    QTest::addRow("ended by a signal") << "echo x; kill -9 $$" << QStringList{"x"} << 9;
}

void TestShellRunner::lines()
{
    QFETCH(QString, script);
    QFETCH(QStringList, expected);
    QFETCH(int, status);
    const StreamResult result = streamSh(script);
    // Checked first, so a shell that did not start is reported as that and not as missing lines.
    QVERIFY(result.outcome.launched());
    QCOMPARE(result.lines, expected);
    QCOMPARE(result.outcome.status, status);
    QVERIFY(!result.outcome.timedOut);
}

void TestShellRunner::timeOut_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("timedOut");

    // exec puts sleep in the shell's place, so the signal reaches it directly and no child is left
    // holding the output open. The unfinished "part " still arrives, trimmed, and status 15 is the
    // terminate signal.
    QTest::addRow("reached") << "echo before; printf 'part '; exec sleep 10" << 300 << QStringList{"before", "part"} << 15 << true;
    // An ignored signal stays ignored across exec, so sleep survives the terminate signal and has
    // to be killed after the grace period. The expected status is still 15, not 9.
    QTest::addRow("program ignores the terminate signal")
        << "trap '' TERM; echo before; exec sleep 10" << 300 << QStringList{"before"} << 15 << true;
    QTest::addRow("due after the end") << "echo quick" << 5000 << QStringList{"quick"} << 0 << false;
}

void TestShellRunner::timeOut()
{
    QFETCH(QString, script);
    QFETCH(int, timeoutMs);
    QFETCH(QStringList, expected);
    QFETCH(int, status);
    QFETCH(bool, timedOut);
    ShellRunner::Options options;
    options.timeout = std::chrono::milliseconds(timeoutMs);
    // With a 300 ms timeout, the program that ignores the signal should be gone after about 600
    // ms.
    options.killGrace = 300ms;
    QElapsedTimer clock;
    clock.start();
    const StreamResult result = streamSh(script, std::move(options));
    // Half the length of the sleep, so passing means the program was stopped and not waited for.
    QVERIFY(clock.elapsed() < 5000);
    QCOMPARE(result.lines, expected);
    QCOMPARE(result.outcome.status, status);
    QCOMPARE(result.outcome.timedOut, timedOut);
}

void TestShellRunner::linesArriveWhileRunning()
{
    // The first line reaches the caller before the program ends.
    QElapsedTimer clock;
    clock.start();
    // Minus one means no line has arrived yet, which keeps the second line from overwriting the
    // time of the first.
    qint64 firstLineAt = -1;
    const auto outcome = awaitTask(ShellRunner::stream(
        QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("echo first; sleep 0.5; echo second")}, {},
        [&](const QString &) {
            if (firstLineAt < 0)
                firstLineAt = clock.elapsed();
        }));
    QCOMPARE(outcome.status, 0);
    QVERIFY(firstLineAt >= 0);
    // The script sleeps 500 ms between its lines, so 300 leaves room for delays. If the lines were
    // held back until the end, the gap would be close to zero.
    QVERIFY2(clock.elapsed() - firstLineAt >= 300, "the first line came only at the end");
}

void TestShellRunner::input()
{
    ShellRunner::Options options;
    // There is no final newline, so the second read meets the end of input but still fills b. The
    // quotes show that input is passed as data, not as shell text.
    options.input = QByteArray("s3cret with 'quotes'\nsecond");
    const StreamResult result = streamSh(QStringLiteral("read a; read b; echo \"[$a] [$b]\""), std::move(options));
    QCOMPARE(result.lines, QStringList{"[s3cret with 'quotes'] [second]"});

    // Input larger than a pipe's buffer is written while the program reads it.
    ShellRunner::Options large;
    // That is 1048576 bytes, while a Linux pipe holds 64 KiB by default, so a single write cannot
    // deliver it.
    large.input = QByteArray(1 << 20, 'x');
    // wc prints its count only at the end of input, so the runner must also close the pipe after
    // the last byte.
    QCOMPARE(streamSh(QStringLiteral("wc -c"), std::move(large)).lines, QStringList{"1048576"});

    // A program that never reads its input still ends normally.
    ShellRunner::Options unread;
    // echo exits with most of this unsent. The broken pipe that follows must neither end the test
    // process nor change the reported status.
    unread.input = QByteArray(1 << 20, 'x');
    const StreamResult ignored = streamSh(QStringLiteral("echo done"), std::move(unread));
    QCOMPARE(ignored.lines, QStringList{"done"});
    QCOMPARE(ignored.outcome.status, 0);
}

void TestShellRunner::environmentAndDirectory()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Set in the test process itself, so the script sees these values only if the runner passes
    // its own environment on.
    qputenv("CORVEL_TEST_INHERITED", "kept");
    qputenv("CORVEL_TEST_REPLACED", "old");
    ShellRunner::Options options;
    // The map is laid over the inherited environment: one name is added, one is replaced, and
    // CORVEL_TEST_INHERITED stays as it was.
    options.environment = QMap<QString, QString>{{"CORVEL_TEST_ADDED", "new"}, {"CORVEL_TEST_REPLACED", "replaced"}};
    options.currentDirectory = dir.path();
    const StreamResult result = streamSh(
        QStringLiteral("echo \"$CORVEL_TEST_INHERITED $CORVEL_TEST_ADDED $CORVEL_TEST_REPLACED\"; pwd"), std::move(options));
    // pwd may print the resolved directory, so the expected path has its symbolic links resolved
    // as well.
    QCOMPARE(result.lines, (QStringList{"kept new replaced", QDir(dir.path()).canonicalPath()}));
}

void TestShellRunner::separateChannels()
{
    QStringList errors;
    ShellRunner::Options options;
    options.channels = ShellRunner::Channels::Separate;
    options.onErrorLine = [&errors](const QString &line) { errors << line; };
    // Each channel is compared on its own, since order between the two is not checked here. "tail"
    // has no newline, so an unfinished last line must be delivered for errors too.
    const StreamResult result = streamSh(QStringLiteral("echo out; echo err >&2; printf tail >&2"), std::move(options));
    QCOMPARE(result.lines, QStringList{"out"});
    QCOMPARE(errors, (QStringList{"err", "tail"}));
}

void TestShellRunner::launchFailure_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("directory");
    QTest::addRow("missing program") << "/nonexistent/corvel-no-such-tool" << QString();
    // The file exists but is normally not executable, so this start fails on permission and not on
    // a missing path.
    QTest::addRow("not executable") << "/etc/hostname" << QString();
    // The program itself is fine; entering the directory is what fails, and that must count as a
    // launch failure too.
    QTest::addRow("bad working directory") << "/bin/sh" << "/nonexistent/corvel-no-such-dir";
}

void TestShellRunner::launchFailure()
{
    QFETCH(QString, program);
    QFETCH(QString, directory);
    QStringList lines;
    ShellRunner::Options options;
    options.currentDirectory = directory;
    // With no program to read it, pending input must not delay or hide the launch error.
    options.input = QByteArray("ignored");
    const auto outcome = awaitTask(ShellRunner::stream(program, {QStringLiteral("-c"), QStringLiteral("echo hi")},
                                                            std::move(options),
                                                            [&lines](const QString &line) { lines << line; }));
    QVERIFY(!outcome.launched());
    QCOMPARE(outcome.status, ShellRunner::kLaunchFailedStatus);
    QCOMPARE(outcome.error->kind, ShellRunner::ShellError::Kind::LaunchFailed);
    QVERIFY2(outcome.error->description().startsWith("Could not launch process: "), qPrintable(outcome.error->description()));
    // The text must go beyond the prefix and name a cause, without fixing the system's wording.
    QVERIFY(outcome.error->description().size() > QStringLiteral("Could not launch process: ").size());
    QVERIFY(lines.isEmpty());
}

void TestShellRunner::collectingRun()
{
    // run() ends every collected line with a newline, so "word" comes back as "word\n" although
    // the program printed none.
    const auto word = awaitTask(ShellRunner::run("/bin/sh", {"-c", "printf word"}));
    QCOMPARE(word.status, 0);
    QCOMPARE(word.output, QStringLiteral("word\n"));

    const auto merged = awaitTask(ShellRunner::run("/bin/sh", {"-c", "echo a; echo b >&2; exit 4"}));
    QCOMPARE(merged.status, 4);
    QCOMPARE(merged.output, QStringLiteral("a\nb\n"));
    // With merged channels the error text is already in output, so errorOutput stays empty.
    QVERIFY(merged.errorOutput.isEmpty());

    const auto separate = awaitTask(
        ShellRunner::run("/bin/sh", {"-c", "echo a; echo b >&2"}, std::nullopt, {}, ShellRunner::Channels::Separate));
    QCOMPARE(separate.output, QStringLiteral("a\n"));
    QCOMPARE(separate.errorOutput, QStringLiteral("b\n"));

    // A failed launch comes back as a result with an error and status -1; the caller does not have
    // to catch an exception.
    const auto missing = awaitTask(ShellRunner::run("/nonexistent/corvel-no-such-tool", {}));
    QVERIFY(missing.error.has_value());
    QCOMPARE(missing.status, -1);
    QVERIFY(missing.output.isEmpty());
}

void TestShellRunner::ownerGoneStopsProgram()
{
    auto *owner = new QObject;
    QStringList lines;
    ShellRunner::Options options;
    options.owner = owner;
    QElapsedTimer clock;
    clock.start();
    const std::exception_ptr error = failureOf(ShellRunner::stream(
        "/bin/sh", {"-c", "echo one; sleep 10; echo two"}, std::move(options), [&](const QString &line) {
            lines << line;
            // Deletion waits for the next turn of the event loop, so the owner is not destroyed
            // while the runner is still inside this callback. The owner is also the timer's
            // context, so a second pending timer would lapse with it.
            QTimer::singleShot(0, owner, [owner] { delete owner; });
        }));
    // Well short of the ten-second sleep, so the program was stopped, and "two" does not appear in
    // the lines.
    QVERIFY(clock.elapsed() < 5000);
    QCOMPARE(lines, QStringList{"one"});
    // The run ends as cancelled: whoever awaited it does not continue.
    QVERIFY(isCancellation(error));
}

void TestShellRunner::firstExecutable()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString plain = dir.filePath("plain");
    QFile file(plain);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // What remains is an empty regular file without execute permission: it exists but must not be
    // chosen.
    file.close();

    QCOMPARE(ShellRunner::firstExecutable({"/nonexistent/tool", "/bin/sh"}), std::optional<QString>("/bin/sh"));
    // A directory usually has the execute bit set, so a permission check alone would pick
    // dir.path(). Both it and the plain file must be passed over.
    QCOMPARE(ShellRunner::firstExecutable({plain, dir.path(), "/bin/true"}), std::optional<QString>("/bin/true"));
    QCOMPARE(ShellRunner::firstExecutable({plain, dir.path()}), std::nullopt);
    // An empty list of candidates is allowed and gives nullopt.
    QCOMPARE(ShellRunner::firstExecutable({}), std::nullopt);
}

QTEST_GUILESS_MAIN(TestShellRunner)
#include "tst_shellrunner.moc"
