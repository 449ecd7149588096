// The first-boot status script, its reply and the checklist a first-boot install starts with:
// pure functions of FirstBootMonitor, kept apart from its loop.
#include "provisioning/firstbootmonitor.h"

#include "install/installlaunch.h"
#include "install/remotestatusreport.h"

using namespace Qt::StringLiterals;

// Keeps the first occurrence of each non-empty host in the order given and stops at four. For
// example a, b, a, c, d, e gives a, b, c, d: the repeat takes no place and e is never reached.
QStringList distinctHosts(const QStringList &hosts)
{
    QStringList result;
    for (const QString &host : hosts) {
        if (host.isEmpty() || result.contains(host))
            continue;
        result.append(host);
        if (result.size() == 4)
            break;
    }
    return result;
}

QString FirstBootMonitor::statusScript(int fromLine)
{
    // The line number is the only value spliced in, and it is an integer.
    const QString n = QString::number(qMax(1, fromLine));
    return QStringLiteral(
               "LOG=%1\n"
               "read_log() { cat \"$LOG\" 2>/dev/null || sudo -n cat \"$LOG\" 2>/dev/null; }\n"
               "[ -f \"$LOG\" ] && echo \"ours=1\"\n"
               "CARD=$(tr -d '[:space:]' 2>/dev/null < %2)\n"
               "[ -n \"$CARD\" ] && printf 'card=%s\\n' \"$CARD\"\n"
               "[ -f %3 ] && echo \"installed=1\"\n"
               "systemctl is-active %4 2>/dev/null | sed 's/^/unit=/'\n"
               "%6"
               "TOTAL=$(read_log | wc -l | tr -d ' ')\n"
               "echo \"lines=$TOTAL\"\n"
               "echo \"===VANTORY-CORVEL-LOG===\"\n"
               "[ \"$TOTAL\" -ge %5 ] && read_log | tail -n +%5 | head -n $((TOTAL - %5 + 1))\n"
               "exit 0\n")
        .arg(kLogPath, kCardIDPath, kInstalledPath, kInstallUnit, n, SSHInstaller::localHubLines());
}

FirstBootMonitor::Status FirstBootMonitor::parseStatus(const QString &output)
{
    const RemoteStatusReport::Report report = RemoteStatusReport::parse(output);
    Status status;
    // The three flags are true only when the field is exactly "1". The script leaves the line out
    // when a check fails, so a missing field reads as false.
    status.hasLog = report.fields.value(u"ours"_s) == u"1"_s;
    status.installed = report.fields.value(u"installed"_s) == u"1"_s;
    status.hubAnswers = report.fields.value(u"hub"_s) == u"1"_s;
    status.cardID = RemoteStatusReport::string(u"card"_s, report.fields);
    status.unitState = RemoteStatusReport::string(u"unit"_s, report.fields);
    status.hubID = RemoteStatusReport::hubID(report.fields);
    status.logTotal = RemoteStatusReport::integer(u"lines"_s, report.fields);
    status.logLines = report.lines;
    return status;
}

QList<InstallStep> FirstBootMonitor::firstBootSteps()
{
    QList<InstallStep> steps{
        InstallStep{u"network"_s, u"Reach the internet"_s, u"over Wi-Fi or the network cable"_s, InstallStep::Pending, {}},
        InstallStep{u"installer"_s, u"Fetch the installer"_s, u"the script that sets the hub up"_s, InstallStep::Pending, {}},
    };
    // The two steps above come before the shared hub steps because the installer has to be reached
    // and fetched before it can run.
    steps.append(InstallStep::hubSteps());
    return steps;
}

bool FirstBootMonitor::signInFailure(const QString &output)
{
    // Lower-casing the whole output once lets the lower-case phrases below match any spelling, so
    // "Permission denied (publickey)" counts as a sign-in failure.
    const QString lower = output.toLower();
    return lower.contains(u"permission denied"_s) || lower.contains(u"no supported authentication"_s)
        || lower.contains(u"too many authentication failures"_s);
}
