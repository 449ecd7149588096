/*
 * Finds out over a single SSH run whether a machine can take the hub. preflight() sends the text
 * of preflightScript() to the machine, collects the key=value lines it prints and has
 * Preflight::fromOutput() turn them into a record. It then sets at most one refusal, using
 * unsupportedReason() for the processor and memory. The serial devices are filtered and sorted
 * while parsing, and coordinator() and possibleRadios() later pick from that list.
 */
#include "install/preflight.h"

#include "install/logging.h"
#include "install/sourcehosting.h"

#include <QRegularExpression>

#include <algorithm>

namespace SSHInstaller {

namespace {

// udev keeps links here that are named after the device itself, so unlike ttyUSB numbers they
// survive replugging and a change in the order of detection.
const QLatin1String kByIdPrefix("/dev/serial/by-id/");

QString nameOr(const std::optional<QString> &model, const char *fallback)
{
    return model ? *model : QString::fromUtf8(fallback);
}

// Takes plain digits with an optional sign: "512" gives 512, "512 MB" gives none. The pattern is
// stricter than toLongLong(), which tolerates surrounding white space; `ok` then catches numbers
// too large for 64 bits.
std::optional<qint64> decimal(const QString &value)
{
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+$"));
    if (!pattern.match(value).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 number = value.toLongLong(&ok);
    return ok ? std::optional(number) : std::nullopt;
}

} // namespace

// A probe that finds nothing leaves its key out or prints 0, and the closing `exit 0` keeps the
// last probe from setting the status, so a non-zero status means the run itself failed. `sudo -n`
// fails instead of asking for a password, which nobody could answer here. Memory is converted from
// kB: 948304 becomes "mem=926". A glob without a match stays as literal text, and the `-e` test
// drops it.
QString preflightScript(const QString &webAddress)
{
    // Fixed text: the only value in it is a build setting, quoted all the same.
    return QStringLiteral(R"SH(echo vantory-preflight=1
MODEL=$(tr -d '\0' < /proc/device-tree/model 2>/dev/null)
[ -n "$MODEL" ] && echo "model=$MODEL"
# shellcheck source=/dev/null
if [ -r /etc/os-release ] && . /etc/os-release 2>/dev/null; then echo "os=$PRETTY_NAME"; fi
HOST=$(hostname 2>/dev/null)
[ -n "$HOST" ] && echo "host=$HOST"
echo "arch=$(uname -m)"
MEM=$(awk '/^MemTotal:/ { printf "%d", $2 / 1024 }' /proc/meminfo 2>/dev/null)
[ -n "$MEM" ] && echo "mem=$MEM"
DEFAULT=$(systemctl get-default 2>/dev/null)
[ -n "$DEFAULT" ] && echo "default=$DEFAULT"
if [ "$(id -u)" = 0 ] || sudo -n true >/dev/null 2>&1; then echo sudo=1; else echo sudo=0; fi
if curl -fsI --max-time 8 %1 >/dev/null 2>&1; then echo net=1; else echo net=0; fi
for dev in /dev/serial/by-id/* /dev/ttyUSB* /dev/ttyACM*; do
  [ -e "$dev" ] || continue
  PROPS=$(udevadm info --query=property --name="$dev" 2>/dev/null)
  VID=$(printf '%s\n' "$PROPS" | sed -n 's/^ID_VENDOR_ID=//p' | head -n 1)
  PID=$(printf '%s\n' "$PROPS" | sed -n 's/^ID_MODEL_ID=//p' | head -n 1)
  if [ -n "$VID" ] && [ -n "$PID" ]; then echo "serial=$dev|$VID:$PID"; else echo "serial=$dev|"; fi
done
exit 0
)SH")
        .arg(shellQuote(webAddress));
}

Preflight Preflight::fromOutput(const QString &output)
{
    Preflight record;
    const QStringList lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        // Only the first "=" divides, so a value may contain more of them. Lines without one, such
        // as a login banner, are skipped, and so are unknown keys. A repeated key overwrites the
        // earlier value, except "serial", which adds a device.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        const QString key = line.left(equals);
        const QString value = line.mid(equals + 1).trimmed();
        if (value.isEmpty())
            continue;
        if (key == QLatin1String("model"))
            record.model = value;
        else if (key == QLatin1String("os"))
            record.operatingSystem = value;
        else if (key == QLatin1String("host"))
            record.hostName = value;
        else if (key == QLatin1String("arch"))
            record.architecture = value;
        else if (key == QLatin1String("default"))
            record.defaultTarget = value;
        else if (key == QLatin1String("mem"))
            record.memoryMB = decimal(value);
        else if (key == QLatin1String("sudo"))
            record.passwordlessSudo = value == QLatin1String("1");
        else if (key == QLatin1String("net"))
            record.hasInternet = value == QLatin1String("1");
        else if (key == QLatin1String("serial"))
            record.addSerialDevice(value);
    }
    QList<SerialDevice> &devices = record.serialDevices;
    // One stick can be reported twice, as its by-id link and as its ttyUSB or ttyACM node. A
    // single link anywhere in the list is enough to drop all entries that are not links.
    const bool anyById = std::any_of(devices.cbegin(), devices.cend(),
                                     [](const SerialDevice &d) { return d.path.startsWith(kByIdPrefix); });
    if (anyById)
        devices.removeIf([](const SerialDevice &d) { return !d.path.startsWith(kByIdPrefix); });
    std::stable_sort(devices.begin(), devices.end(), [](const SerialDevice &a, const SerialDevice &b) {
        if (a.confidence != b.confidence)
            return a.confidence == SerialDevice::Coordinator;
        return a.path < b.path;
    });
    return record;
}

void Preflight::addSerialDevice(const QString &value)
{
    // "/dev/ttyUSB0|1a2b:3c4d" gives the path and the ids; "/dev/ttyUSB0|" and a value without a
    // bar give the path and no ids. Confidence is worked out once, here, and the sorting and both
    // device queries rely on it.
    const qsizetype bar = value.indexOf(QLatin1Char('|'));
    const QString path = bar < 0 ? value : value.left(bar);
    if (path.isEmpty())
        return;
    std::optional<QString> usbIDs;
    if (bar >= 0 && bar + 1 < value.size())
        usbIDs = value.mid(bar + 1);
    serialDevices.append(SerialDevice{path, usbIDs, SerialDevice::confidenceOf(path, usbIDs)});
}

// The processor is judged before the memory, so a 32-bit system on a small board gets the advice
// about the card. An architecture that was not reported, or is not one of those named here, does
// not refuse the machine.
std::optional<QString> Preflight::unsupportedReason() const
{
    const QString name = nameOr(model, "This machine");
    if (architecture == QLatin1String("armv6l"))
        return name
            + QStringLiteral(" has an ARMv6 processor, which the hub can't run on — the software it needs has no build "
                             "for it, so there is nothing to install.\n\nA Raspberry Pi Zero 2 W, or any Pi 3 or newer, "
                             "works. Write a card for one of those with Raspberry Pi Imager and set it up from there.");
    // A 64-bit ARM kernel reports armv8l to 32-bit programs, so that name also means a 32-bit
    // system.
    if (architecture == QLatin1String("armv7l") || architecture == QLatin1String("armv8l"))
        return name
            + QStringLiteral(" is running a 32-bit operating system, and the hub needs the 64-bit one. The Pi itself is "
                             "fine — only the card needs rewriting.\n\nIn Raspberry Pi Imager choose Raspberry Pi OS "
                             "(other) → Raspberry Pi OS Lite (64-bit), write it to the card, and set the hub up again.");
    // 399 MB is refused and 400 passes. The limit is below 512 because MemTotal leaves out what
    // the firmware and kernel reserve. Zero, negative or unreadable figures count as unknown and
    // refuse nothing.
    if (memoryMB && *memoryMB >= 1 && *memoryMB <= 399)
        return name + QStringLiteral(" has ") + QString::number(*memoryMB)
            + QStringLiteral(" MB of memory, which is below what the hub needs. A Raspberry Pi Zero 2 W (512 MB) is the "
                             "smallest board that works.");
    return std::nullopt;
}

std::optional<SerialDevice> Preflight::coordinator() const
{
    for (const SerialDevice &device : serialDevices) {
        if (device.confidence == SerialDevice::Coordinator)
            return device;
    }
    return std::nullopt;
}

QList<SerialDevice> Preflight::possibleRadios() const
{
    QList<SerialDevice> radios;
    for (const SerialDevice &device : serialDevices) {
        if (device.confidence != SerialDevice::Unidentified)
            continue;
        // A device with a specific USB id that is still unidentified is left out; a generic bridge
        // id says nothing about what sits behind it. The null test has to come first, because the
        // id is dereferenced after it.
        if (!device.usbIDs || SerialDevice::isGenericBridge(*device.usbIDs))
            radios.append(device);
    }
    return radios;
}

QCoro::Task<Preflight> preflight(Target target, QPointer<QObject> owner)
{
    Preflight record;
    if (!ShellRunner::isExecutableFile(kSshPath)) {
        record.problem = sshMissingMessage();
        co_return record;
    }
    const QString script = preflightScript(SourceHosting::current().webURL.toString(QUrl::FullyEncoded));
    QString output;
    // The handler writes to `output` by reference. That holds across the wait because `output`
    // lives in the coroutine's frame.
    const ShellRunner::Outcome outcome = co_await runSSH(target, script, std::nullopt, std::nullopt,
                                                         [&output](const QString &line) {
                                                             output += line;
                                                             output += QLatin1Char('\n');
                                                         },
                                                         owner);
    // The collected text serves as evidence here: signInProblem() and hostKeyChanged() both read
    // it. The launch error is added first so that the message can draw on it.
    if (!outcome.launched() || outcome.status != 0) {
        if (!outcome.launched())
            output += outcome.error->description();
        record.problem = signInProblem(target, output);
        record.refusal = Refusal::SignIn;
        record.hostKeyChanged = hostKeyChanged(output);
        co_return record;
    }
    // This replaces the whole record, so a problem or refusal set earlier would be lost; they are
    // decided only from here on.
    record = Preflight::fromOutput(output);
    // The first match wins: administrator rights, then internet, then the machine. An armv6l board
    // that is offline is therefore refused for NoInternet. Any password that was given gets past
    // the first test, without being tried here.
    if (!record.passwordlessSudo && target.password.isEmpty()) {
        record.problem = QStringLiteral("Signed in to ") + target.host + QStringLiteral(", but “") + target.user
            + QStringLiteral("” can't run administrator commands without a password, and none was given — so the "
                             "installer has no way to become root. Enter the account's password above, or grant it "
                             "passwordless sudo.");
        record.refusal = Refusal::NeedsPassword;
    } else if (record.hasInternet) {
        if (const std::optional<QString> reason = record.unsupportedReason()) {
            record.problem = reason;
            record.refusal = Refusal::UnsupportedMachine;
        }
    } else {
        record.problem = nameOr(record.model, "This Pi")
            + QStringLiteral(" is answering, but it can't reach the internet — so it has nothing to install from. The "
                             "installer downloads Node.js and the hub itself from GitHub.\n\nConnect the Pi to your "
                             "network, by Wi-Fi or with a cable, and check again. If it is already on Wi-Fi, a mistyped "
                             "password is the usual reason: the Pi boots perfectly and simply never joins.");
        record.refusal = Refusal::NoInternet;
    }
    qCDebug(lcInstall) << "preflight of" << target.host << "refusal" << (record.refusal ? int(*record.refusal) : -1);
    co_return record;
}

} // namespace SSHInstaller
