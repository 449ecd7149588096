// bench_idle: how much Corvel's window draws and works while nobody touches it, screen by screen,
// beside a bare Qt Quick Controls window with one indicator, on a quiet and on a busy machine.
//
// Run in a private keyring and under a real X server with OpenGL (the renderer users get), on
// one line:
//   tests/connection/with-keyring.sh xvfb-run -a -s "-screen 0 1600x1000x24" env QT_QPA_PLATFORM=xcb
//       ./build/bench/idle/bench_idle [--seconds 20] [--loads quiet,busy] [--rounds 1]
// With the AT-SPI bridge on (the children join a private accessibility bus):
//   tests/support/accessibility/with-atspi.sh --keyring xvfb-run -a -s "-screen 0 1600x1000x24"
//       env QT_QPA_PLATFORM=xcb ./build/bench/idle/bench_idle
//
// It starts a hub simulator on 127.0.0.1 on a thread of its own and claims it with devclaim (the
// pairing call, then the hub store: "hubs.json" in a data folder of the benchmark, the token in
// the keyring). Then, for each load (quiet: nothing else of this benchmark runs; busy: as many
// spinning processes as the machine has cores, less one, the whole time), it starts a child
// process that builds Corvel's shared objects and main window as corvel does and shows, one after
// another:
//   - each tab of the claimed hub's page, at rest and while the simulator sends MQTT traffic at
//     each of --rates messages a second (the hub sends it only to a page that subscribed to it:
//     the Zigbee & MQTT tab);
//   - the settings window over the hub's page;
//   - the set-up wizard watching an SSH install on a Pi that does not answer yet.
// Each screen settles for --settle seconds, then for --seconds the child's frames and CPU time are
// counted: frames drawn from Qt's render-loop timing lines (the category
// qt.scenegraph.time.renderloop: "frame rendered" lines; "Frame prepared" lines count the main
// thread's polish-and-sync passes, drawn or not), CPU time from /proc (every thread of the
// process, user and system, as a share of one core). After the screens, the yardstick: a child
// with a bare Qt Quick Controls window (Basic style) of the main window's size, a label and one
// indicator stepping 12 times a second, measured the same way.
//
// Goals at rest, at either load: at most 13 frames a second where an indicator turns and none
// where nothing does (a screen's indicators are those shown at the start and the end of its
// measurement; with CORVEL_REDUCE_MOTION=1 none turns; the wizard's page counts down to its next
// check every second and shows an indicator while it checks, so its goal is that of a turning
// indicator), and CPU at most twice the yardstick's.
// With --rounds N every figure is the median of N rounds.
//
// The Software card's question for the newest hub build goes to a closed port on this machine
// (benchhubs.h), so no figure waits on the internet. The children share the runner's session bus
// (the keyring's) and display.
#include "benchhubs.h"
#include "eventstream.h"
#include "hubsim.h"

#include "connection/bonjourbrowser.h"
#include "connection/hubsocket.h"
#include "connection/hubstore.h"
#include "connection/mqttjournal.h"
#include "design/designobjects.h"
#include "design/spinnerbars.h"
#include "design/typeface.h"
#include "hubpage/hubpagemodel.h"
#include "hubpage/hubsession.h"
#include "hubpage/hubtab.h"
#include "install/pendingpiinstall.h"
#include "provisioning/localnetworkaccess.h"
#include "shell/corvelshellmodel.h"
#include "shell/corvelupdater.h"
#include "shell/feedbackmodel.h"
#include "shell/mainwindowloader.h"
#include "shell/rootcontroller.h"
#include "shell/shellservices.h"
#include "wizard/wizardmodel.h"
#include "wizard/wizardstage.h"

#include <QCommandLineParser>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSettings>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <QUuid>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <signal.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

Q_IMPORT_QML_PLUGIN(Corvel_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Corvel_HubPagePlugin)
Q_IMPORT_QML_PLUGIN(Corvel_HubTabsPlugin)
Q_IMPORT_QML_PLUGIN(Corvel_HubAiPlugin)
Q_IMPORT_QML_PLUGIN(Corvel_InstallPlugin)
Q_IMPORT_QML_PLUGIN(Corvel_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Corvel_WizardPlugin)

using namespace Qt::StringLiterals;

namespace {

qint64 monotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Runs the event loop for `ms`.
void waitEvents(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double median(QList<double> values)
{
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// ---------------------------------------------------------------------------------------------
// The children.

// Calls `done(true)` once `holds` does (looked at every 20 ms), or `done(false)` after `ms`.
void whenTrue(QObject *context, std::function<bool()> holds, int ms, std::function<void(bool)> done)
{
    auto *timer = new QTimer(context);
    timer->setInterval(20);
    const qint64 deadline = monotonicNs() + qint64(ms) * 1'000'000;
    QObject::connect(timer, &QTimer::timeout, context, [timer, holds = std::move(holds), done = std::move(done), deadline] {
        const bool now = holds();
        if (!now && monotonicNs() < deadline)
            return;
        timer->stop();
        timer->deleteLater();
        done(now);
    });
    timer->start();
}

// Reads the runner's commands, one a line, from standard input.
class CommandReader : public QObject
{
public:
    std::function<void(const QString &)> onCommand;

    CommandReader()
        : m_notifier(STDIN_FILENO, QSocketNotifier::Read)
    {
        connect(&m_notifier, &QSocketNotifier::activated, this, [this] {
            char buffer[4096];
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            // The runner's pipe may be non-blocking: nothing to read yet is not its end.
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                return;
            if (n <= 0) {
                // The runner went: so does the child.
                m_notifier.setEnabled(false);
                QCoreApplication::quit();
                return;
            }
            m_pending.append(buffer, n);
            qsizetype end;
            while ((end = m_pending.indexOf('\n')) >= 0) {
                const QString line = QString::fromUtf8(m_pending.left(end)).trimmed();
                m_pending.remove(0, end + 1);
                if (!line.isEmpty() && onCommand)
                    onCommand(line);
            }
        });
    }

private:
    QSocketNotifier m_notifier;
    QByteArray m_pending;
};

void reply(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

template <typename Matches>
QQuickItem *findItem(QQuickItem *root, const Matches &matches)
{
    if (!root || matches(root))
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findItem(child, matches))
            return found;
    }
    return nullptr;
}

bool isShown(const QQuickItem *item)
{
    if (!item || item->width() <= 0 || item->height() <= 0)
        return false;
    for (const QQuickItem *p = item; p; p = p->parentItem()) {
        if (!p->isVisible() || p->opacity() <= 0)
            return false;
    }
    return true;
}

// Busy indicators on screen in every shown window.
int shownIndicators()
{
    int n = 0;
    for (QWindow *w : QGuiApplication::topLevelWindows()) {
        auto *window = qobject_cast<QQuickWindow *>(w);
        if (!window || !window->isExposed())
            continue;
        const std::function<void(QQuickItem *)> count = [&](QQuickItem *item) {
            if (!item->isVisible() || item->opacity() <= 0)
                return;
            if (qobject_cast<SpinnerBars *>(item) && isShown(item))
                ++n;
            for (QQuickItem *child : item->childItems())
                count(child);
        };
        count(window->contentItem());
    }
    return n;
}

// Corvel's main window with the shared objects corvel's main makes (not its start-up warm-ups,
// which change when the first frame comes, not what the window does afterwards), driven by the
// runner's commands:
//   hub TAB         the claimed hub's page on that tab (HubTab's raw value), its load done and its
//                   event stream live
//   wizard          the set-up wizard watching an SSH install on a Pi that does not answer
//   settings        the settings window, over the main window
//   close-settings  closes it
//   indicators      how many busy indicators are on screen
// Each is answered with one line: "ok …" or "error …". At start it prints "ready WIDTH HEIGHT"
// once the first hub's page is on screen.
int runCorvel(int argc, char *argv[], const QString &hubID)
{
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(u"Corvel"_s);
    QGuiApplication::setOrganizationName(u"Morvath"_s);
    QGuiApplication::setOrganizationDomain(u"morvath.com"_s);
    QGuiApplication::setDesktopFileName(u"com.morvath.vantory-corvel"_s);
    QQuickStyle::setStyle(u"Basic"_s);
    registerAppFonts();
    QGuiApplication::setFont(Typefaces::font(QFont::Normal, 13));

    DesignObjects design;
    MqttJournal journal;
    HubStore hubStore(&journal);
    BonjourBrowser browser;
    LocalNetworkAccess localNetwork;
    CorvelShellModel shell(std::make_unique<QSettings>());
    CorvelUpdater updater(CorvelUpdater::buildInfo());
    FeedbackModel feedback(nullptr);
    ShellServices services({&hubStore, &browser, &localNetwork, &feedback, &updater, &journal},
                           RootController::defaultOptions(&journal));
    CorvelShellModel::setShared(&shell);
    CorvelUpdater::setShared(&updater);
    FeedbackModel::setShared(&feedback);
    ShellServices::setShared(&services);

    QQmlApplicationEngine engine;
    engine.addImportPath(u"qrc:/"_s);
    QString error;
    const std::unique_ptr<QQuickWindow> window = MainWindowLoader::load(engine, {}, &error);
    if (!window) {
        reply(u"error the main window could not be made: "_s + error);
        return 1;
    }
    auto *root = window->property("root").value<RootController *>();
    if (!root) {
        reply(u"error no root controller"_s);
        return 1;
    }

    const auto pageModel = [&]() -> HubPageModel * {
        QQuickItem *page = findItem(window->contentItem(), [&](QQuickItem *item) {
            return item->objectName() == QLatin1String("hubPage") && item->property("hubID").toString() == hubID;
        });
        return page ? page->property("model").value<HubPageModel *>() : nullptr;
    };
    const auto settled = [](HubPageModel *model) {
        HubSession *session = model ? model->session() : nullptr;
        return model && !model->isBusy() && session && session->socket()
            && session->socket()->stateKind() == HubSocket::StateKind::Live;
    };
    const auto otherWindows = [&] {
        QList<QQuickWindow *> windows;
        for (QWindow *w : QGuiApplication::topLevelWindows()) {
            auto *quick = qobject_cast<QQuickWindow *>(w);
            if (quick && quick != window.get() && quick->isVisible())
                windows.append(quick);
        }
        return windows;
    };

    whenTrue(&app, [&] { return window->isExposed() && settled(pageModel()); }, 60000, [&](bool ok) {
        if (ok)
            reply(u"ready %1 %2"_s.arg(window->width()).arg(window->height()));
        else
            reply(u"error the hub's page did not settle within a minute"_s);
    });

    CommandReader commands;
    commands.onCommand = [&](const QString &line) {
        const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
        const QString command = words.value(0);
        if (command == QLatin1String("hub")) {
            const std::optional<HubTab::Tab> tab = HubTab::fromRawValue(words.value(1));
            if (!tab) {
                reply(u"error no tab "_s + words.value(1));
                return;
            }
            root->setSelection(CorvelDestination::hub(hubID));
            whenTrue(&app, [&, tab = *tab] {
                HubPageModel *model = pageModel();
                if (model && model->tab() != tab)
                    model->setTab(tab);
                return model && model->tab() == tab && settled(model);
            }, 60000, [](bool ok) { reply(ok ? u"ok"_s : u"error the page did not settle"_s); });
        } else if (command == QLatin1String("wizard")) {
            root->setSelection(CorvelDestination::setupHub());
            // An install launched a minute ago on a Pi at a loopback address where nothing
            // answers: the page watches it, checking again and again.
            PendingPiInstall install;
            install.host = u"127.0.0.63"_s;
            install.user = u"pi"_s;
            install.installID = QUuid::createUuid().toString(QUuid::WithoutBraces);
            install.startedAt = QDateTime::currentDateTimeUtc().addSecs(-60);
            auto resumed = std::make_shared<bool>(false);
            whenTrue(&app, [&, install, resumed] {
                const QList<WizardModel *> wizards = window->findChildren<WizardModel *>();
                WizardModel *wizard = wizards.isEmpty() ? nullptr : wizards.first();
                if (!wizard)
                    return false;
                if (!*resumed && wizard->stageKind() == WizardStageKind::ChooseTarget && wizard->callbacks()) {
                    wizard->callbacks()->resumePiInstall(install);
                    *resumed = true;
                }
                return *resumed && wizard->stageKind() == WizardStageKind::PiInstall;
            }, 30000, [](bool ok) { reply(ok ? u"ok"_s : u"error the wizard did not watch the install"_s); });
        } else if (command == QLatin1String("settings")) {
            QMetaObject::invokeMethod(window.get(), "openSettings");
            whenTrue(&app, [&] {
                const QList<QQuickWindow *> others = otherWindows();
                return !others.isEmpty() && others.first()->isExposed();
            }, 30000, [](bool ok) { reply(ok ? u"ok"_s : u"error the settings window did not show"_s); });
        } else if (command == QLatin1String("close-settings")) {
            for (QQuickWindow *other : otherWindows())
                other->close();
            reply(u"ok"_s);
        } else if (command == QLatin1String("indicators")) {
            reply(u"ok %1"_s.arg(shownIndicators()));
        } else {
            reply(u"error unknown command "_s + line);
        }
    };
    return app.exec();
}

// The yardstick: a bare Qt Quick Controls window (Basic style) of the given size with a label and
// one indicator that steps a twelfth of a turn 12 times a second. Prints "ready" at its first
// frame and answers "indicators" as the Corvel child does.
int runYardstick(int argc, char *argv[], int width, int height)
{
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(u"Basic"_s);
    QQmlApplicationEngine engine;
    engine.loadData(QStringLiteral(
        "import QtQuick\nimport QtQuick.Controls\n"
        "ApplicationWindow { width: %1; height: %2; visible: true; color: \"#eceef1\"\n"
        "    Label { anchors.centerIn: parent; text: \"Bare window\" }\n"
        "    Item { id: indicator; x: 24; y: 24; width: 16; height: 16\n"
        "        property int step\n"
        "        NumberAnimation on step { from: 0; to: 12; duration: 1000; loops: Animation.Infinite }\n"
        "        Item { anchors.fill: parent; rotation: indicator.step * 30\n"
        "            Rectangle { x: 7; width: 2; height: 5; radius: 1; color: \"#5b6270\" } } } }")
                        .arg(width)
                        .arg(height)
                        .toUtf8());
    const QList<QObject *> roots = engine.rootObjects();
    auto *window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.first());
    if (!window)
        return 1;
    QObject::connect(window, &QQuickWindow::frameSwapped, &app, [] { reply(u"ready"_s); },
                     static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
    CommandReader commands;
    commands.onCommand = [](const QString &line) {
        reply(line == QLatin1String("indicators") ? u"ok 1"_s : u"error unknown command "_s + line);
    };
    return app.exec();
}

// A process that keeps one core busy until it is stopped.
[[noreturn]] void spin()
{
    // Goes with the runner, however the runner ends.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() == 1)
        _exit(0);
    volatile quint64 n = 0;
    for (;;)
        n = n + 1;
}

// ---------------------------------------------------------------------------------------------
// The runner.

// CPU time of every thread of process `pid` so far (user and system), in seconds.
double cpuSecondsOf(qint64 pid)
{
    QFile f(u"/proc/%1/stat"_s.arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = f.readAll();
    // The fields after the command's name in parentheses: state is the first, utime the 12th.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// A child process of this program: its commands and answers, and its render-loop timing lines.
class Child
{
public:
    Child(const QStringList &args, const QProcessEnvironment &env, bool verbose)
        : m_verbose(verbose)
    {
        m_process.setProcessEnvironment(env);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { readOut(); });
        QObject::connect(&m_process, &QProcess::readyReadStandardError, [this] { readErr(); });
        m_process.start(QCoreApplication::applicationFilePath(), args);
    }
    ~Child() { stop(); }

    qint64 pid() const { return m_process.processId(); }
    bool running() const { return m_process.state() != QProcess::NotRunning; }

    // The next line the child prints, within `ms`.
    std::optional<QString> answer(int ms)
    {
        const qint64 deadline = monotonicNs() + qint64(ms) * 1'000'000;
        while (m_answers.isEmpty() && running() && monotonicNs() < deadline)
            waitEvents(10);
        if (m_answers.isEmpty()) {
            readErr();
            if (!running())
                QTextStream(stderr) << "child ended: " << m_process.errorString() << ", exit " << m_process.exitCode() << ", "
                                    << (m_process.exitStatus() == QProcess::CrashExit ? "crashed" : "normally") << "\n"
                                    << m_recentErr.join(u'\n') << "\n";
            return std::nullopt;
        }
        return m_answers.takeFirst();
    }
    // Sends `command`; the words after "ok", or nothing (the error is printed).
    std::optional<QString> ask(const QString &command, int ms = 90000)
    {
        m_process.write(command.toUtf8() + '\n');
        const std::optional<QString> line = answer(ms);
        if (!line || !line->startsWith(QLatin1String("ok"))) {
            QTextStream(stderr) << "child: " << command << ": " << line.value_or(u"no answer"_s) << "\n"
                                << m_recentErr.join(u'\n') << "\n";
            return std::nullopt;
        }
        return line->mid(2).trimmed();
    }

    // Frames drawn ("frame rendered" lines) and polish-and-sync passes ("Frame prepared") seen
    // since the last reset.
    void resetCounts()
    {
        readErr();
        m_rendered = 0;
        m_prepared = 0;
    }
    qint64 rendered()
    {
        readErr();
        return m_rendered;
    }
    qint64 prepared() const { return m_prepared; }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000)) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000)) {
                m_process.kill();
                m_process.waitForFinished(2000);
            }
        }
    }

private:
    void readOut()
    {
        m_out += m_process.readAllStandardOutput();
        qsizetype end;
        while ((end = m_out.indexOf('\n')) >= 0) {
            m_answers.append(QString::fromUtf8(m_out.left(end)).trimmed());
            m_out.remove(0, end + 1);
        }
    }
    void readErr()
    {
        m_err += m_process.readAllStandardError();
        qsizetype end;
        while ((end = m_err.indexOf('\n')) >= 0) {
            const QByteArray line = m_err.left(end);
            m_err.remove(0, end + 1);
            // Threaded loop: "[window …][render thread …] syncAndRender: frame rendered in …";
            // the basic loop: "[window …][gui thread] syncAndRender: frame rendered in …"; the
            // software one: "Frame rendered with 'software' renderloop in …".
            if (line.contains("frame rendered in") || line.contains("renderloop in"))
                ++m_rendered;
            else if (line.contains("Frame prepared"))
                ++m_prepared;
            else if (!line.contains("syncAndRender: start") && !line.contains("polishAndSync: start")) {
                if (m_verbose)
                    QTextStream(stderr) << "  | " << line << "\n";
                m_recentErr.append(QString::fromUtf8(line));
                if (m_recentErr.size() > 20)
                    m_recentErr.removeFirst();
            }
        }
    }

    QProcess m_process;
    bool m_verbose;
    QByteArray m_out, m_err;
    QStringList m_answers;
    QStringList m_recentErr;
    qint64 m_rendered = 0;
    qint64 m_prepared = 0;
};

struct Figures
{
    double framesPerSecond = -1;
    double preparedPerSecond = -1;
    double cpuPercent = -1;
    int indicators = 0;
};

// Counts the child's frames and CPU time for `seconds`.
Figures measure(Child &child, int seconds)
{
    Figures f;
    const std::optional<QString> before = child.ask(u"indicators"_s);
    child.resetCounts();
    const double cpu0 = cpuSecondsOf(child.pid());
    const qint64 wall0 = monotonicNs();
    waitEvents(seconds * 1000);
    const double cpu1 = cpuSecondsOf(child.pid());
    const double wall = (monotonicNs() - wall0) / 1e9;
    const qint64 frames = child.rendered();
    f.framesPerSecond = frames / wall;
    f.preparedPerSecond = child.prepared() / wall;
    f.cpuPercent = cpu0 >= 0 && cpu1 >= 0 ? 100 * (cpu1 - cpu0) / wall : -1;
    const std::optional<QString> after = child.ask(u"indicators"_s);
    f.indicators = std::max(before.value_or(u"0"_s).toInt(), after.value_or(u"0"_s).toInt());
    return f;
}

struct Screen
{
    QString label;
    QString command;
    int rate = 0; // MQTT messages a second the simulator sends meanwhile
    // The screen changes by itself at rest: a countdown that changes every second, an indicator
    // while it checks. Its goal is that of a screen whose indicator turns.
    bool changesAtRest = false;
};

// Claims `sim` with devclaim into the data folder of `env`.
bool claim(const QString &devclaim, quint16 port, const QString &code, const QProcessEnvironment &env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(devclaim, {u"--port"_s, QString::number(port), u"--code"_s, code, u"--member"_s, u"Bench"_s});
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        QTextStream(stderr) << "devclaim: " << p.readAllStandardError();
        return false;
    }
    return true;
}

// The results of one load: per screen, one Figures per round; and the yardstick's.
struct LoadResults
{
    std::map<int, QList<Figures>> screens;
    QList<Figures> yardstick;
};

QList<double> column(const QList<Figures> &runs, double Figures::*field)
{
    QList<double> values;
    for (const Figures &f : runs)
        values.append(f.*field);
    return values;
}

} // namespace

int main(int argc, char *argv[])
{
    // The children: the same program in another mode.
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--spin")
            spin();
        if (arg == "--corvel-window" && i + 1 < argc)
            return runCorvel(argc, argv, QString::fromUtf8(argv[i + 1]));
        if (arg == "--yardstick-window" && i + 2 < argc)
            return runYardstick(argc, argv, QByteArray(argv[i + 1]).toInt(), QByteArray(argv[i + 2]).toInt());
    }

    keepSourceCheckLocal();
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Shows each of Corvel's screens in turn, at rest and with MQTT traffic, and counts the frames its window "
        "draws (Qt's render-loop timing lines) and its CPU time, beside a bare Qt Quick Controls window with one "
        "indicator stepping 12 times a second (the yardstick), on a quiet machine and with busy processes beside "
        "it. Columns: frames drawn a second; the main thread's polish-and-sync passes a second (drawn or not); CPU "
        "time as a share of one core; that CPU against the yardstick's; busy indicators on screen; the goal at "
        "rest (at most 13 frames/s where an indicator turns, none elsewhere; CPU at most 2x the yardstick's).\n"
        "Run inside tests/connection/with-keyring.sh, under xvfb-run with QT_QPA_PLATFORM=xcb."));
    parser.addHelpOption();
    const QCommandLineOption devclaimOption(u"devclaim"_s, u"Path of devclaim."_s, u"path"_s, QStringLiteral(CORVEL_DEVCLAIM));
    const QCommandLineOption secondsOption(u"seconds"_s, u"Seconds each screen is measured."_s, u"s"_s, u"20"_s);
    const QCommandLineOption settleOption(u"settle"_s, u"Seconds each screen settles before."_s, u"s"_s, u"3"_s);
    const QCommandLineOption loadsOption(
        u"loads"_s, u"quiet, busy or quiet,busy: busy runs as many spinning processes as cores, less one, beside it."_s,
        u"list"_s, u"quiet,busy"_s);
    const QCommandLineOption busyOption(u"busy-processes"_s, u"Spinning processes of the busy load."_s, u"n"_s,
                                        QString::number(std::max(1, int(std::thread::hardware_concurrency()) - 1)));
    const QCommandLineOption ratesOption(u"rates"_s, u"MQTT messages a second besides rest."_s, u"list"_s, u"50,2000"_s);
    const QCommandLineOption onlyOption(u"only"_s, u"Only screens whose label contains this text."_s, u"text"_s);
    const QCommandLineOption roundsOption(u"rounds"_s, u"Rounds; figures are their medians."_s, u"n"_s, u"1"_s);
    const QCommandLineOption verboseOption(u"verbose"_s, u"Echo the children's other messages."_s);
    parser.addOptions({devclaimOption, secondsOption, settleOption, loadsOption, busyOption, ratesOption, onlyOption,
                       roundsOption, verboseOption});
    parser.process(app);
    QTextStream out(stdout);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (env.value(u"DBUS_SESSION_BUS_ADDRESS"_s).isEmpty()) {
        out << "No session bus: run inside tests/connection/with-keyring.sh\n";
        return 2;
    }
    const int seconds = std::max(1, parser.value(secondsOption).toInt());
    const int settle = std::max(0, parser.value(settleOption).toInt());
    const int rounds = std::max(1, parser.value(roundsOption).toInt());
    const int busyCount = std::max(0, parser.value(busyOption).toInt());
    const bool verbose = parser.isSet(verboseOption);
    const QStringList loads = parser.value(loadsOption).split(u',', Qt::SkipEmptyParts);
    QList<int> rates{0};
    for (const QString &rate : parser.value(ratesOption).split(u',', Qt::SkipEmptyParts))
        rates.append(rate.toInt());

    QTemporaryDir data;
    env.insert(u"XDG_DATA_HOME"_s, data.filePath(u"data"_s));
    env.insert(u"XDG_CONFIG_HOME"_s, data.filePath(u"config"_s));
    // Qt's render-loop timing lines, on the children's standard error.
    QString rules = env.value(u"QT_LOGGING_RULES"_s);
    rules += (rules.isEmpty() ? u""_s : u";"_s) + u"qt.scenegraph.time.renderloop.debug=true"_s;
    env.insert(u"QT_LOGGING_RULES"_s, rules);
    const bool reducedMotion = env.value(u"CORVEL_REDUCE_MOTION"_s) == QLatin1String("1");

    // The hub, on a thread of its own so that it answers and streams while this thread waits.
    QThread simThread;
    QObject simContext;
    simContext.moveToThread(&simThread);
    simThread.start();
    HubSim *sim = nullptr;
    QMetaObject::invokeMethod(&simContext, [&] {
        sim = startBenchHub(1, nullptr);
        if (sim)
            SimEventStream::of(*sim)->setBacklogEnabled(true);
    }, Qt::BlockingQueuedConnection);
    const auto stopSim = [&] {
        QMetaObject::invokeMethod(&simContext, [&] { delete sim; }, Qt::BlockingQueuedConnection);
        simThread.quit();
        simThread.wait();
    };
    if (!sim) {
        out << "the hub simulator could not start\n";
        stopSim();
        return 1;
    }
    const QString hubID = sim->hubId();
    if (!claim(parser.value(devclaimOption), sim->port(), sim->pairingCode(), env)) {
        out << "devclaim could not claim the simulator (is a keyring running?)\n";
        stopSim();
        return 1;
    }
    const auto setRate = [&](int rate) {
        QMetaObject::invokeMethod(&simContext, [&, rate] {
            SimEventStream *events = SimEventStream::of(*sim);
            events->stopMqtt();
            if (rate > 0)
                events->startMqtt(std::numeric_limits<qint64>::max() / 2, rate, 0);
        }, Qt::BlockingQueuedConnection);
    };

    QList<Screen> screens;
    for (const HubTab::Tab tab : HubTab::all()) {
        for (const int rate : std::as_const(rates))
            screens.append({HubTab::title(tab) + (rate > 0 ? u", %1 msg/s"_s.arg(rate) : u", at rest"_s),
                            u"hub "_s + HubTab::rawValue(tab), rate});
    }
    // The settings window over the hub's page, before the wizard's page, which changes by itself.
    screens.append({u"Settings window"_s, u"settings"_s, 0});
    screens.append({u"Set-up wizard watching an install"_s, u"wizard"_s, 0, true});
    if (parser.isSet(onlyOption)) {
        const QString only = parser.value(onlyOption);
        screens.erase(std::remove_if(screens.begin(), screens.end(),
                                     [&](const Screen &s) { return !s.label.contains(only, Qt::CaseInsensitive); }),
                      screens.end());
    }

    out << "each screen: " << settle << " s to settle, then " << seconds << " s measured; " << rounds
        << " round(s); platform " << QGuiApplication::platformName() << "; accessibility bridge "
        << (env.value(u"QT_LINUX_ACCESSIBILITY_ALWAYS_ON"_s) == QLatin1String("1") ? "on" : "off") << "; reduced motion "
        << (reducedMotion ? "on" : "off") << Qt::endl;

    const auto line = [&](const QString &what, const Figures &f, double yardstickCpu, bool atRest, bool changes) {
        out << "  " << what.leftJustified(44) << QString::number(f.framesPerSecond, 'f', 1).rightJustified(6)
            << " frames/s " << QString::number(f.preparedPerSecond, 'f', 1).rightJustified(6) << " syncs/s  CPU "
            << QString::number(f.cpuPercent, 'f', 1).rightJustified(6) << " %";
        if (yardstickCpu > 0)
            out << "  " << QString::number(f.cpuPercent / yardstickCpu, 'f', 2).rightJustified(5) << "x yardstick";
        out << "  indicators " << f.indicators;
        if (atRest) {
            const bool turns = (f.indicators > 0 && !reducedMotion) || changes;
            const bool framesMet = turns ? f.framesPerSecond <= 13 : f.framesPerSecond < 0.5;
            const bool cpuMet = yardstickCpu > 0 && f.cpuPercent <= 2 * yardstickCpu;
            out << "  goal " << (turns ? "<=13" : "0") << " frames/s, <=2x CPU: "
                << (framesMet && cpuMet ? "met" : framesMet ? "CPU missed" : cpuMet ? "frames missed" : "missed");
        }
        out << Qt::endl;
    };

    std::map<QString, LoadResults> results;
    QSize windowSize(1280, 820);
    for (int round = 0; round < rounds; ++round) {
        for (const QString &load : std::as_const(loads)) {
            // The busy load: processes that keep the other cores busy the whole time.
            std::vector<std::unique_ptr<QProcess>> busy;
            if (load == QLatin1String("busy")) {
                for (int i = 0; i < busyCount; ++i) {
                    auto p = std::make_unique<QProcess>();
                    p->start(QCoreApplication::applicationFilePath(), {u"--spin"_s});
                    busy.push_back(std::move(p));
                }
            } else if (load != QLatin1String("quiet")) {
                out << "unknown load " << load << "\n";
                return 2;
            }
            out << "round " << round + 1 << ", " << load;
            if (!busy.empty())
                out << " (" << busy.size() << " busy processes)";
            out << Qt::endl;
            LoadResults &r = results[load];
            {
                Child corvel({u"--corvel-window"_s, hubID}, env, verbose);
                const std::optional<QString> ready = corvel.answer(90000);
                if (!ready || !ready->startsWith(QLatin1String("ready"))) {
                    out << "Corvel's window did not come up: " << ready.value_or(u"no answer"_s) << "\n";
                    stopSim();
                    return 1;
                }
                const QStringList size = ready->split(u' ');
                windowSize = QSize(size.value(1).toInt(), size.value(2).toInt());
                for (int i = 0; i < screens.size(); ++i) {
                    const Screen &screen = screens[i];
                    setRate(0);
                    if (!corvel.ask(screen.command))
                        continue;
                    setRate(screen.rate);
                    waitEvents(settle * 1000);
                    const Figures f = measure(corvel, seconds);
                    r.screens[i].append(f);
                    line(screen.label, f, -1, false, false);
                    if (screen.command == QLatin1String("settings"))
                        corvel.ask(u"close-settings"_s);
                }
                setRate(0);
            }
            {
                Child yardstick({u"--yardstick-window"_s, QString::number(windowSize.width()),
                                 QString::number(windowSize.height())},
                                env, verbose);
                const std::optional<QString> ready = yardstick.answer(30000);
                if (ready == QLatin1String("ready")) {
                    waitEvents(settle * 1000);
                    const Figures f = measure(yardstick, seconds);
                    r.yardstick.append(f);
                    line(u"yardstick: bare window, one indicator"_s, f, -1, false, false);
                } else {
                    out << "the yardstick window did not come up\n";
                }
            }
            for (auto &p : busy) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }
    stopSim();

    // The figures, against the yardstick of the same load.
    out << Qt::endl << "Figures" << (rounds > 1 ? " (medians of the rounds)" : "") << ", window " << windowSize.width()
        << "x" << windowSize.height() << Qt::endl;
    for (const QString &load : std::as_const(loads)) {
        const LoadResults &r = results[load];
        Figures yard;
        yard.framesPerSecond = median(column(r.yardstick, &Figures::framesPerSecond));
        yard.preparedPerSecond = median(column(r.yardstick, &Figures::preparedPerSecond));
        yard.cpuPercent = median(column(r.yardstick, &Figures::cpuPercent));
        yard.indicators = 1;
        out << load << Qt::endl;
        line(u"yardstick: bare window, one indicator"_s, yard, -1, false, false);
        for (const auto &[i, runs] : r.screens) {
            Figures f;
            f.framesPerSecond = median(column(runs, &Figures::framesPerSecond));
            f.preparedPerSecond = median(column(runs, &Figures::preparedPerSecond));
            f.cpuPercent = median(column(runs, &Figures::cpuPercent));
            for (const Figures &run : runs)
                f.indicators = std::max(f.indicators, run.indicators);
            line(screens[i].label, f, yard.cpuPercent, screens[i].rate == 0, screens[i].changesAtRest);
        }
    }
    return 0;
}
