// Serial devices and the preflight report: parsing, refusals and radios.
#include "install/preflight.h"

#include "shellcheck.h"

#include <QTest>

using SSHInstaller::Preflight;
using SSHInstaller::Refusal;

// Checks how a device path and its USB ids become a confidence, a display name and a serial-number
// verdict, and how a report of key=value lines becomes a Preflight with devices, flags and a
// reason for refusal. Methods ending in _data fill a table, and Qt Test runs the test of the same
// name once per row. The remaining tests pass literal text to Preflight::fromOutput, except the
// last, which lints the generated script. The inputs are plain strings, so no device or remote
// machine is needed. The declaration here lets the enum be stored in a table column.
Q_DECLARE_METATYPE(SerialDevice::Confidence)

class TestPreflight : public QObject
{
    Q_OBJECT

private slots:
    void confidence_data();
    void confidence();
    void displayName_data();
    void displayName();
    void serialNumbers_data();
    void serialNumbers();

    void parseReport();
    void malformedLines();
    void devicesFilteredAndSorted();
    void unsupportedReason_data();
    void unsupportedReason();
    void scriptPassesShellcheck();
};

void TestPreflight::confidence_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("usb");
    QTest::addColumn<SerialDevice::Confidence>("expected");
    // Nothing in this name hints at a radio type, so in the two rows using it the ids decide:
    // 1cf1:0030 gives Coordinator, no ids give Unidentified.
    const QString acme = "/dev/serial/by-id/usb-Acme_Radio_Stick_00124B0012345678-if00-port0";
    QTest::addRow("known id") << acme << "1cf1:0030" << SerialDevice::Coordinator;
    QTest::addRow("no id") << acme << "<none>" << SerialDevice::Unidentified;
    QTest::addRow("name says zigbee") << "/dev/serial/by-id/usb-Acme_Zigbee_Stick_V2_20231234567890-if00" << "<none>"
                                      << SerialDevice::Coordinator;
    QTest::addRow("generic bridge is no proof") << "/dev/ttyUSB0" << "10C4:EA60" << SerialDevice::Unidentified;
    // The path proves nothing here, so the match must come from the ids after lowering 16A8 to
    // 16a8.
    QTest::addRow("ids compared in lower case") << "/dev/ttyUSB0" << "0451:16A8" << SerialDevice::Coordinator;
    // Without ids the path alone must give the answer, even though the telling part is in
    // capitals.
    QTest::addRow("upper-case fragment") << "/dev/serial/by-id/usb-ITead_SONOFF_Dongle-if00" << "<none>"
                                         << SerialDevice::Coordinator;
}

void TestPreflight::confidence()
{
    QFETCH(QString, path);
    QFETCH(QString, usb);
    QFETCH(SerialDevice::Confidence, expected);
    const std::optional<QString> ids = usb == "<none>" ? std::nullopt : std::optional(usb);
    QCOMPARE(SerialDevice::confidenceOf(path, ids), expected);
}

void TestPreflight::displayName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    // The usb- prefix and the -if00-port0 ending go, underscores become spaces, and
    // 00124B0012345678 is dropped as a serial number.
    QTest::addRow("hex serial goes") << "/dev/serial/by-id/usb-Acme_Radio_Stick_00124B0012345678-if00-port0"
                                     << "Acme Radio Stick";
    QTest::addRow("digit serial goes, V2 stays") << "/dev/serial/by-id/usb-Acme_Zigbee_Stick_V2_20231234567890-if00"
                                                 << "Acme Zigbee Stick V2";
    QTest::addRow("raw name") << "/dev/ttyUSB0" << "ttyUSB0";
    // Both parts look like serial numbers, but the first is kept so that the name does not end up
    // empty.
    QTest::addRow("first part stays") << "/dev/serial/by-id/usb-A1B2C3_D4E5F6-if00" << "A1B2C3";
    // Without a digit, a run of hex letters may be a real word, so it stays in the name.
    QTest::addRow("hex letters alone stay") << "/dev/serial/by-id/usb-Maker_DEADBEEF-if00" << "Maker DEADBEEF";
    QTest::addRow("mixed hex goes") << "/dev/serial/by-id/usb-Maker_Stick_9F8E7D" << "Maker Stick";
    // Splitting "___" leaves no usable part, so the whole file name is shown, prefix and ending
    // included.
    QTest::addRow("nothing left") << "/dev/serial/by-id/usb-___-if00" << "usb-___-if00";
}

void TestPreflight::displayName()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QCOMPARE(SerialDevice::displayName(path), name);
}

void TestPreflight::serialNumbers_data()
{
    QTest::addColumn<QString>("part");
    QTest::addColumn<bool>("serial");
    // Six characters is the shortest length accepted here; the next row is one short.
    QTest::addRow("six digits") << "123456" << true;
    QTest::addRow("five digits") << "12345" << false;
    QTest::addRow("hex with digit") << "9F8E7D" << true;
    QTest::addRow("hex letters alone") << "DEADBEEF" << false;
    // Six characters long, but G is not a hex digit, so length alone is not enough.
    QTest::addRow("other letters") << "12345G" << false;
}

void TestPreflight::serialNumbers()
{
    QFETCH(QString, part);
    QFETCH(bool, serial);
    QCOMPARE(SerialDevice::looksLikeSerialNumber(part), serial);
}

void TestPreflight::parseReport()
{
    // A serial value holds the path and the USB ids, divided by a bar; the other values are taken
    // whole, spaces and brackets included.
    const Preflight p = Preflight::fromOutput("vantory-preflight=1\nmodel=Raspberry Pi 4 Model B Rev 1.4\n"
                                              "os=Debian GNU/Linux 12 (bookworm)\nhost=hubpi\narch=aarch64\n"
                                              "mem=3794\ndefault=multi-user.target\nsudo=1\nnet=1\n"
                                              "serial=/dev/ttyACM0|1cf1:0030\n");
    QCOMPARE(p.model, std::optional<QString>("Raspberry Pi 4 Model B Rev 1.4"));
    QCOMPARE(p.operatingSystem, std::optional<QString>("Debian GNU/Linux 12 (bookworm)"));
    QCOMPARE(p.hostName, std::optional<QString>("hubpi"));
    QCOMPARE(p.architecture, std::optional<QString>("aarch64"));
    QCOMPARE(p.memoryMB, std::optional<qint64>(3794));
    QCOMPARE(p.defaultTarget, std::optional<QString>("multi-user.target"));
    QVERIFY(p.passwordlessSudo);
    QVERIFY(p.hasInternet);
    QCOMPARE(p.serialDevices.size(), 1);
    QCOMPARE(p.coordinator()->path, QString("/dev/ttyACM0"));
    // A complete report from a supported machine leaves both the problem and the refusal unset.
    QCOMPARE(p.problem, std::nullopt);
    QCOMPARE(p.refusal, std::nullopt);
}

void TestPreflight::malformedLines()
{
    // One report covers a line without an equals sign, an empty value, a number with a trailing
    // letter, a flag that is not 1, a padded value, a repeated key and an empty key. None of them
    // stops the lines after it from being read.
    const Preflight p = Preflight::fromOutput("model\nmodel=\nmem=12x\nsudo=yes\nnet= 1 \nhost=a\nhost=b\n=x\n");
    QCOMPARE(p.model, std::nullopt);
    // "12x" is rejected as a whole instead of being read as 12.
    QCOMPARE(p.memoryMB, std::nullopt);
    QVERIFY(!p.passwordlessSudo);
    QVERIFY(p.hasInternet); // values are trimmed
    // For a repeated key the later line wins.
    QCOMPARE(p.hostName, std::optional<QString>("b"));
    // The parser keeps a negative number as it stands and does not judge its range.
    QCOMPARE(Preflight::fromOutput("mem=-5\n").memoryMB, std::optional<qint64>(-5));
}

void TestPreflight::devicesFilteredAndSorted()
{
    // The by-id link of a stick and its raw name: only the link stays.
    const QString byId = "/dev/serial/by-id/usb-Silicon_Labs_CP2102N_0001-if00-port0";
    // The raw name comes first in the report, so it must be dropped even though the link appears
    // after it.
    Preflight p = Preflight::fromOutput("serial=/dev/ttyUSB0|10c4:ea60\nserial=" + byId + "|10c4:ea60\n");
    QCOMPARE(p.serialDevices.size(), 1);
    QCOMPARE(p.serialDevices.first().path, byId);
    QCOMPARE(p.possibleRadios().size(), 1); // a generic bridge may be a radio

    // Coordinators first, then by path; an id-less device is a possible radio,
    // another unidentified one is not; an empty path is dropped.
    p = Preflight::fromOutput("serial=/dev/ttyUSB1|\nserial=/dev/ttyACM1|1234:5678\nserial=|1cf1:0030\n"
                              "serial=/dev/ttyUSB9|0451:16a8\nserial=/dev/ttyACM0\n");
    QStringList paths;
    for (const SerialDevice &d : p.serialDevices)
        paths << d.path;
    // ttyUSB9 is reported fourth and has the highest path, yet its ids 0451:16a8 put it first. The
    // other three follow in path order.
    QCOMPARE(paths, QStringList({"/dev/ttyUSB9", "/dev/ttyACM0", "/dev/ttyACM1", "/dev/ttyUSB1"}));
    // "ttyUSB1|" has a bar with nothing after it, which counts as no ids, just like a line without
    // a bar.
    QCOMPARE(p.serialDevices.last().usbIDs, std::nullopt);
    QStringList radios;
    for (const SerialDevice &d : p.possibleRadios())
        radios << d.path;
    // The recognised coordinator is not repeated among the possible radios.
    QCOMPARE(radios, QStringList({"/dev/ttyACM0", "/dev/ttyUSB1"}));
    QCOMPARE(p.coordinator()->path, QString("/dev/ttyUSB9"));
}

void TestPreflight::unsupportedReason_data()
{
    QTest::addColumn<QString>("report");
    // Holds the expected beginning of the reason, so the advice after it can be reworded freely.
    // An empty string means the machine is supported.
    QTest::addColumn<QString>("start");
    // A reported model becomes the subject of the sentence; the rows without one expect "This
    // machine".
    QTest::addRow("armv6l") << "model=Raspberry Pi Zero W\narch=armv6l\n"
                            << "Raspberry Pi Zero W has an ARMv6 processor";
    QTest::addRow("32-bit") << "arch=armv7l\n" << "This machine is running a 32-bit operating system";
    // The limit lies between this row and the next: 399 is refused, 400 is accepted.
    QTest::addRow("399 MB") << "arch=aarch64\nmem=399\n" << "This machine has 399 MB of memory";
    QTest::addRow("400 MB") << "arch=aarch64\nmem=400\n" << "";
    // Zero is below the limit but gives no refusal, the same result as a missing memory line.
    QTest::addRow("0 MB") << "arch=aarch64\nmem=0\n" << "";
    QTest::addRow("no memory line") << "arch=x86_64\n" << "";
}

void TestPreflight::unsupportedReason()
{
    QFETCH(QString, report);
    QFETCH(QString, start);
    const std::optional<QString> reason = Preflight::fromOutput(report).unsupportedReason();
    // Compared before the text, so a missing or unexpected reason fails here and the check below
    // can be skipped for supported machines.
    QCOMPARE(reason.has_value(), !start.isEmpty());
    if (reason)
        QVERIFY2(reason->startsWith(start), qPrintable(*reason));
}

void TestPreflight::scriptPassesShellcheck()
{
    const QString problems = shellcheckProblems(SSHInstaller::preflightScript("https://github.com"), "sh");
    // The findings double as the failure message, so a failed run shows what to correct in the
    // script.
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
}

QTEST_GUILESS_MAIN(TestPreflight)
#include "tst_preflight.moc"
