// The remote status report parser.
#include "install/installlaunch.h"
#include "install/remotestatusreport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using RemoteStatusReport::Fields;

// Checks how a status script's output is split at a marker into key=value fields and log lines,
// and how fields are then read as a string, an integer or a hub id. The Fields map links the
// steps: parse() fills it, and the readers return nullopt for a value they do not accept. The hub
// id test joins both ends by running the real shell lines in bash and parsing what they print, so
// a change to the accepted ids on one side alone shows up here.
class TestRemoteStatusReport : public QObject
{
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void stringValue();
    void integer_data();
    void integer();
    void hubIDFollowsTheScript_data();
    void hubIDFollowsTheScript();
};

void TestRemoteStatusReport::parse_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<Fields>("fields");
    QTest::addColumn<QStringList>("lines");

    // The rows are built from the shared constant, so they stay valid if the marker text changes.
    const QString marker = RemoteStatusReport::kMarker;
    QTest::addRow("head, marker, log with an empty line")
        << "id=abc\nunit=active\n" + marker + "\nfirst\n\nlast\n" << Fields{{"id", "abc"}, {"unit", "active"}}
        << QStringList{"first", "", "last"};
    QTest::addRow("ends with the marker line") << "a=1\n" + marker + "\n" << Fields{{"a", "1"}} << QStringList{};
    // Without a marker all output is read as fields. The ssh message has no equals sign and is
    // skipped, so an error text does no harm.
    QTest::addRow("no marker: fields only") << "ssh: connect to host x port 22: Connection refused\nk=v\n"
                                            << Fields{{"k", "v"}} << QStringList{};
    // parse() keeps the empty value; turning it into "no value" is left to string().
    QTest::addRow("empty value kept") << "hub=\n" + marker + "\n" << Fields{{"hub", ""}} << QStringList{};
    QTest::addRow("garbage lines skipped, first = splits")
        << "=nokey\nno equals here\na=b=c\n" << Fields{{"a", "b=c"}} << QStringList{};
    QTest::addRow("later key wins") << "k=1\nk=2\n" << Fields{{"k", "2"}} << QStringList{};
    // Blanks are trimmed from the line, not from the two halves: "key = v" splits into "key " and
    // " v". A no-break space at either end counts as a blank too.
    QTest::addRow("outer blanks trimmed, inner kept")
        << QString("\t key = v \t\n") + QChar(0x00A0) + "n=x" + QChar(0x00A0) + "\n"
        << Fields{{"key ", " v"}, {"n", "x"}} << QStringList{};
    // Before the marker, carriage return, vertical tab, form feed, next line and the Unicode line
    // and paragraph separators all end a line, as a line feed does.
    QTest::addRow("every line break splits the head")
        << QString("a=1\rb=2\r\nc=3\vd=4\fe=5") + QChar(0x0085) + "f=6" + QChar(0x2028) + "g=7" + QChar(0x2029) + "h=8"
        << Fields{{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}, {"e", "5"}, {"f", "6"}, {"g", "7"}, {"h", "8"}}
        << QStringList{};
    // The marker is found in mid-line as well. The text before it still gives a field, and the
    // blank left after the 1 is trimmed.
    QTest::addRow("marker inside a line") << "x=1 " + marker + "\nlog\n" << Fields{{"x", "1"}} << QStringList{"log"};
    // After the marker only a line feed splits. The one ending the marker line is consumed, then
    // come an empty line, "line" with its CR, and another empty line; the final line feed adds
    // nothing.
    QTest::addRow("log keeps CR and leading empty lines")
        << marker + "\n\nline\r\n\n" << Fields{} << QStringList{"", "line\r", ""};
    QTest::addRow("log without final newline") << marker + "\na\nb" << Fields{} << QStringList{"a", "b"};
    // Only the first marker divides the output, so a log may itself contain the marker text.
    QTest::addRow("second marker is log text") << marker + "\n" + marker + "\n" << Fields{} << QStringList{marker};
    QTest::addRow("empty output") << QString() << Fields{} << QStringList{};
}

void TestRemoteStatusReport::parse()
{
    QFETCH(QString, output);
    QFETCH(Fields, fields);
    QFETCH(QStringList, lines);
    const RemoteStatusReport::Report report = RemoteStatusReport::parse(output);
    QCOMPARE(report.fields, fields);
    QCOMPARE(report.lines, lines);
}

void TestRemoteStatusReport::stringValue()
{
    const Fields fields{{"hub", ""}, {"id", "abc"}};
    // To a caller an empty value and a missing key look the same.
    QCOMPARE(RemoteStatusReport::string("hub", fields), std::nullopt);
    QCOMPARE(RemoteStatusReport::string("missing", fields), std::nullopt);
    QCOMPARE(RemoteStatusReport::string("id", fields), std::optional<QString>("abc"));
}

void TestRemoteStatusReport::integer_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<std::optional<qint64>>("expected");
    QTest::addRow("plain") << "42" << std::optional<qint64>(42);
    QTest::addRow("plus sign") << "+12" << std::optional<qint64>(12);
    QTest::addRow("minus sign") << "-7" << std::optional<qint64>(-7);
    QTest::addRow("leading zeros") << "007" << std::optional<qint64>(7);
    QTest::addRow("largest") << "9223372036854775807" << std::optional<qint64>(std::numeric_limits<qint64>::max());
    QTest::addRow("smallest") << "-9223372036854775808" << std::optional<qint64>(std::numeric_limits<qint64>::min());
    // One above the largest 64-bit value gives no number, instead of wrapping round or stopping at
    // the maximum.
    QTest::addRow("overflow") << "9223372036854775808" << std::optional<qint64>();
    // integer() does not trim, and parse() keeps blanks after the equals sign, so "k= 12" does not
    // yield a number.
    QTest::addRow("space before") << " 12" << std::optional<qint64>();
    QTest::addRow("letter after") << "12a" << std::optional<qint64>();
    QTest::addRow("lone sign") << "-" << std::optional<qint64>();
    QTest::addRow("decimal point") << "1.5" << std::optional<qint64>();
    // U+0663 is a digit in Unicode terms, but only ASCII digits are accepted.
    QTest::addRow("non-ASCII digit") << QString("1") + QChar(0x0663) << std::optional<qint64>();
    QTest::addRow("empty") << "" << std::optional<qint64>();
}

void TestRemoteStatusReport::integer()
{
    QFETCH(QString, value);
    QFETCH(std::optional<qint64>, expected);
    QCOMPARE(RemoteStatusReport::integer("k", Fields{{"k", value}}), expected);
}

// The status scripts print "hubid=" only for a hub id their hub lines can extract; the app takes
// exactly those and nothing a machine that does not run them might print.
void TestRemoteStatusReport::hubIDFollowsTheScript_data()
{
    QTest::addColumn<QString>("id");
    // True when the id must come through both the shell lines and hubID(); false when both must
    // refuse it.
    QTest::addColumn<bool>("plain");
    QTest::addRow("letters, digits and dashes") << "hub-7f3a" << true;
    QTest::addRow("dots and underscores") << "Vantory.hub_01" << true;
    QTest::addRow("a space") << "hub 1" << false;
    QTest::addRow("a slash") << "../hub" << false;
    QTest::addRow("shell characters") << "$(reboot)" << false;
    QTest::addRow("a semicolon") << "hub;1" << false;
    QTest::addRow("not ASCII") << QString::fromUtf8("h\u00fcb") << false;
    // parse() alone would let this through, since "hubid=hub=1" splits at the first equals sign
    // into the value "hub=1". hubID() has to refuse it.
    QTest::addRow("an equals sign") << "hub=1" << false;
}

void TestRemoteStatusReport::hubIDFollowsTheScript()
{
    QFETCH(QString, id);
    QFETCH(bool, plain);

    // The hub lines in real bash, with a stand-in curl that answers as the hub would.
    QTemporaryDir bin;
    QFile curl(bin.filePath("curl"));
    QVERIFY(curl.open(QIODevice::WriteOnly));
    // The JSON is an argument to '%s', not the format, so a percent sign or backslash in it would
    // be printed unchanged.
    curl.write("#!/bin/sh\nprintf '%s' \"$HUB_JSON\"\n");
    // Closing writes out the buffered script; Linux can also refuse to execute a file that is
    // still open for writing.
    curl.close();
    // A newly created file has no execute permission, and without it the PATH lookup would pass
    // over this curl.
    QVERIFY(curl.setPermissions(curl.permissions() | QFileDevice::ExeOwner));
    QProcess bash;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The temporary directory goes first so that this curl is found before an installed one; the
    // old PATH stays for bash and other tools.
    env.insert("PATH", bin.path() + ":" + env.value("PATH"));
    // The id goes in without JSON escaping, which works as long as no row contains a double quote
    // or a backslash.
    env.insert("HUB_JSON", "{\"hubId\": \"" + id + "\", \"name\": \"Home\"}");
    bash.setProcessEnvironment(env);
    bash.start("bash", {"-c", SSHInstaller::localHubLines()});
    QVERIFY(bash.waitForFinished(10000));
    const Fields printed = RemoteStatusReport::parse(QString::fromUtf8(bash.readAllStandardOutput())).fields;
    // The hub is reported as present even when its id is refused, so a nullopt below comes from
    // the id and not from a script that failed to run.
    QCOMPARE(printed.value("hub"), QString("1"));
    QCOMPARE(RemoteStatusReport::hubID(printed), plain ? std::optional(id) : std::nullopt);

    // The same line from anything else.
    QCOMPARE(RemoteStatusReport::hubID(Fields{{"hubid", id}}), plain ? std::optional(id) : std::nullopt);
    QCOMPARE(RemoteStatusReport::hubID(Fields{{"hubid", ""}}), std::nullopt);
    QCOMPARE(RemoteStatusReport::hubID(Fields{}), std::nullopt);
}

QTEST_GUILESS_MAIN(TestRemoteStatusReport)
#include "tst_remotestatusreport.moc"
