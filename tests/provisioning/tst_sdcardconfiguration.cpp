// Reading a card: the volume's marker files and "issue.txt", and what the card's
// configuration files say, from fixture boot partitions and small made-up cards.
#include "cardfolder.h"
#include "provisioning/sdcardconfiguration.h"
#include "provisioning/sdcardtext.h"

#include <QTest>

using Files = QMap<QString, QByteArray>;
using OptText = std::optional<QString>;
using OptBool = std::optional<bool>;

// Checks how a card's boot files become a volume and a configuration, at three depths: the marker
// files and "issue.txt" alone, a whole read of a card, and the text scanners on bare strings. Each
// "_data" slot fills a table, and the slot of the same name runs once per row, usually building a
// card folder from the row and comparing what is read back. The class has no fields, so rows and
// tests share nothing and can run in any order. Most rules tested are about precedence: which
// file, line or value decides when several could, and when a bad value ends the search.
class TestSDCardConfiguration : public QObject
{
    Q_OBJECT

private slots:
    void classify_data();
    void classify();
    void fixtures_data();
    void fixtures();
    void readRules_data();
    void readRules();
    void osDescription_data();
    void osDescription();
    void is64Bit_data();
    void is64Bit();
    void scanners();
    void imagerWiFi_data();
    void imagerWiFi();
    void unreadableFilesGiveNothing();
};

void TestSDCardConfiguration::classify_data()
{
    // Values are streamed in column order, and each must have exactly its column's type. That is
    // why the rows spell out OptText and std::optional<qint64> even for "nothing".
    QTest::addColumn<Files>("files");
    QTest::addColumn<bool>("isBoot");
    QTest::addColumn<OptText>("description");
    QTest::addColumn<std::optional<qint64>>("stage");
    // Content for the rows with a single marker file: whatever one marker holds, it can't stand in
    // for the other.
    const QByteArray both = "x";
    QTest::addRow("both markers, no issue") << Files{{"cmdline.txt", ""}, {"config.txt", ""}} << true << OptText()
                                            << std::optional<qint64>();
    QTest::addRow("cmdline only") << Files{{"cmdline.txt", both}} << false << OptText() << std::optional<qint64>();
    QTest::addRow("config only") << Files{{"config.txt", both}} << false << OptText() << std::optional<qint64>();
    // The description is the first line with the spaces, tab and carriage return at its ends cut
    // off. The blank second line gives no stage, so the search goes on to the third and finds 2.
    QTest::addRow("stage on a later line")
        << Files{{"cmdline.txt", ""}, {"config.txt", ""}, {"issue.txt", "  Raspberry Pi reference 2024-07-04\t\r\n\r\nGenerated, stage2\n"}}
        << true << OptText("Raspberry Pi reference 2024-07-04") << std::optional<qint64>(2);
    // The first line serves only as the description: its "stage4" is kept as text, and since the
    // second line has no stage, the result is none rather than 4.
    QTest::addRow("first line never searched")
        << Files{{"issue.txt", "image stage4\nno number here\n"}} << false << OptText("image stage4") << std::optional<qint64>();
    QTest::addRow("last stage of a line wins")
        << Files{{"issue.txt", "x\nstage2 then stage5\n"}} << false << OptText("x") << std::optional<qint64>(5);
    // The last "stage" of "stage2 stageX" has no digits, and the reader doesn't fall back to the 2
    // before it. The expected 3 stands after U+2028, Unicode's line separator.
    QTest::addRow("stage without digits tries the next line")
        << Files{{"issue.txt", "x\nstage2 stageX\u2028stage3\n"}} << false << OptText("x") << std::optional<qint64>(3);
    // Twenty digits don't fit in a qint64, whose largest value has nineteen. The stage is then
    // absent, not wrapped or cut to some other number.
    QTest::addRow("number too large")
        << Files{{"issue.txt", "x\nstage99999999999999999999\n"}} << false << OptText("x") << std::optional<qint64>();
    // A description that is present but empty differs from no description: the file was readable,
    // its first line just held nothing but spaces.
    QTest::addRow("blank line stays as empty line")
        << Files{{"issue.txt", "   \nstage4\n"}} << false << OptText("") << std::optional<qint64>(4);
    // The bytes 0xff and 0xfe can't occur in UTF-8, and one bad line discards the whole file: the
    // well-formed "stage2" on the second line is not found either.
    QTest::addRow("not UTF-8") << Files{{"issue.txt", "Raspberry \xff\xfe\nstage2\n"}} << false << OptText()
                               << std::optional<qint64>();
}

void TestSDCardConfiguration::classify()
{
    QFETCH(Files, files);
    QFETCH(bool, isBoot);
    QFETCH(OptText, description);
    QFETCH(std::optional<qint64>, stage);
    const CardFolder card = CardFolder::withFiles(files);
    const SDBootVolume volume = card.volume();
    QCOMPARE(volume.isRaspberryPiBoot, isBoot);
    QCOMPARE(volume.imageDescription, description);
    QCOMPARE(volume.imagePiGenStage, stage);
    // The device names and the path come from the card folder, not from the files on it, so they
    // are the same for every row.
    QCOMPARE(volume.bsdName, QString("sdb1"));
    QCOMPARE(volume.wholeDiskBSDName, QString("sdb"));
    QCOMPARE(volume.path(), card.path);
}

// Each expected configuration sets only what the card states. A field left alone keeps its default
// and is still compared, so a value that turns up unasked fails the row.
void TestSDCardConfiguration::fixtures_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("volumeName");
    QTest::addColumn<SDCardConfiguration>("expected");

    SDCardConfiguration lite;
    lite.userName = "hubadmin";
    lite.osDescription = "Raspberry Pi OS (Bookworm or later) · Lite · built 4 July 2024";
    lite.hasDesktop = false;
    lite.neverBooted = true;
    lite.is64Bit = true;
    QTest::addRow("bookworm lite") << "bookworm-lite" << "bootfs" << lite;

    SDCardConfiguration imager;
    imager.userName = "anna";
    imager.hostName = "kitchen-pi";
    imager.wifiSSID = "Home Net";
    imager.wifiCountry = "GB";
    imager.sshEnabled = true;
    imager.hasImagerCustomisation = true;
    imager.osDescription = "Raspberry Pi OS (Bullseye or earlier) · with desktop · built 3 May 2023";
    imager.hasDesktop = true;
    // False is an answer here, "32-bit", and not the same as the unset value the empty folder
    // expects.
    imager.is64Bit = false;
    QTest::addRow("imaging tool's customisation") << "imager-bullseye" << "boot" << imager;

    SDCardConfiguration desktop;
    // C++ escaping hides the expected text, which is Office \"5G\" with a backslash before each
    // inner quote.
    desktop.wifiSSID = "Office \\\"5G\\\"";
    desktop.wifiCountry = "de";
    desktop.sshEnabled = true;
    desktop.osDescription = "Raspberry Pi OS (Bullseye or earlier) · with desktop · built 22 September 2022";
    desktop.hasDesktop = true;
    desktop.is64Bit = false; // "arm_64bit = 1 # …": the comment spoils "=1"
    QTest::addRow("bullseye desktop, capital label") << "bullseye-desktop" << "BOOT" << desktop;

    // The label "NO NAME" points to no system release, so the description falls back to the
    // general wording, while the kernel file alone still settles the 32-bit question.
    SDCardConfiguration old32;
    old32.osDescription = "Raspberry Pi system card";
    old32.is64Bit = false;
    QTest::addRow("kernel7l only") << "kernel7l-only" << "NO NAME" << old32;

    SDCardConfiguration ubuntu;
    ubuntu.sshEnabled = true;
    ubuntu.osDescription = "Ubuntu for Raspberry Pi";
    ubuntu.is64Bit = true;
    QTest::addRow("ubuntu") << "ubuntu" << "system-boot" << ubuntu;

    // The label "bootfs 1" is not taken for "bootfs", so no release is named, and without files
    // nothing else is known about the card.
    SDCardConfiguration blank;
    blank.osDescription = "Raspberry Pi system card";
    QTest::addRow("empty folder") << "" << "bootfs 1" << blank;
}

void TestSDCardConfiguration::fixtures()
{
    QFETCH(QString, fixture);
    QFETCH(QString, volumeName);
    QFETCH(SDCardConfiguration, expected);
    const CardFolder card = CardFolder::fromFixture(fixture, volumeName);
    // The locale is fixed because the description contains a written-out date, which would
    // otherwise change with the settings of the computer running the test.
    const SDCardConfiguration config = SDCardConfiguration::read(card.volume(volumeName), QLocale("en_GB"));
    // Fields are compared one by one, so a failure names the field. A field added to
    // SDCardConfiguration needs its own line here, or the fixtures won't check it.
    QCOMPARE(config.userName, expected.userName);
    QCOMPARE(config.hostName, expected.hostName);
    QCOMPARE(config.wifiSSID, expected.wifiSSID);
    QCOMPARE(config.wifiCountry, expected.wifiCountry);
    QCOMPARE(config.sshEnabled, expected.sshEnabled);
    QCOMPARE(config.hasImagerCustomisation, expected.hasImagerCustomisation);
    QCOMPARE(config.osDescription, expected.osDescription);
    QCOMPARE(config.hasDesktop, expected.hasDesktop);
    QCOMPARE(config.neverBooted, expected.neverBooted);
    QCOMPARE(config.is64Bit, expected.is64Bit);
}

// Rows about which file wins when several speak: "userconf.txt" goes before "firstrun.sh" for the
// user, and "wpa_supplicant.conf" before "firstrun.sh" for Wi-Fi, but only if it yields a usable
// value.
void TestSDCardConfiguration::readRules_data()
{
    QTest::addColumn<Files>("files");
    QTest::addColumn<OptText>("user");
    QTest::addColumn<OptText>("host");
    QTest::addColumn<OptText>("ssid");
    QTest::addColumn<OptText>("country");
    QTest::addColumn<bool>("ssh");
    QTest::addColumn<bool>("customised");

    // Shared by several rows. The commented set_user is passed over, so the user is "ben". The
    // first set_hostname has a shell variable for its value, which gives no host name, and the
    // "later" line after it is not tried.
    const QByteArray script = "#!/bin/bash\n#   set_user 'commented'\n"
                              "/usr/lib/userconf-pi/userconf set_user 'ben' 'hash'\n"
                              "imager_custom set_hostname '$NAME'\nimager_custom set_hostname 'later'\n"
                              "imager_custom set_wlan 'Cafe' 'key' 'FR'\nsystemctl enable ssh\n";
    QTest::addRow("wpa ssid wins over the script")
        << Files{{"wpa_supplicant.conf", "country=NL\nnetwork={\nssid=\"Attic\"\n}\n"}, {"firstrun.sh", script}}
        << OptText("ben") << OptText() << OptText("Attic") << OptText("NL") << true << true;
    // Without quotes, ssid=Attic is no network name. The country then changes source too: the
    // result is Cafe with FR, not Cafe with the NL from the other file, so a network is never
    // paired with another file's country.
    QTest::addRow("no wpa ssid: both from the script")
        << Files{{"wpa_supplicant.conf", "country=NL\nnetwork={\nssid=Attic\n}\n"}, {"firstrun.sh", script}}
        << OptText("ben") << OptText() << OptText("Cafe") << OptText("FR") << true << true;
    // The comment and the blank line are skipped, and the name ends at the first colon, which
    // leaves "maria" and drops the hash. It wins over the script's "ben".
    QTest::addRow("userconf comment then name")
        << Files{{"userconf.txt", "# made by hand\n\nmaria:$6$salt$hash\n"}, {"firstrun.sh", script}}
        << OptText("maria") << OptText() << OptText("Cafe") << OptText("FR") << true << true;
    // Nothing stands before the first colon, so the line gives no user and the script's "ben" is
    // used instead.
    QTest::addRow("userconf line starting with a colon")
        << Files{{"userconf.txt", ":$6$salt$hash\n"}, {"firstrun.sh", script}} << OptText("ben") << OptText()
        << OptText("Cafe") << OptText("FR") << true << true;
    // The empty first value leaves the network unset, yet the third value is still read as the
    // country. The script alone makes the card count as customised, and nothing in it turns on
    // SSH.
    QTest::addRow("a Wi-Fi line without a network name is no Wi-Fi")
        << Files{{"firstrun.sh", "imager_custom set_wlan '' 'key' 'FR'\n"}} << OptText() << OptText() << OptText()
        << OptText("FR") << false << true;
    // SSH is on because of the file named "ssh", and the card does not count as customised
    // although "firstrun.sh" exists.
    QTest::addRow("empty firstrun.sh counts as absent")
        << Files{{"firstrun.sh", ""}, {"ssh", ""}} << OptText() << OptText() << OptText() << OptText() << true << false;
    QTest::addRow("host name from the script")
        << Files{{"firstrun.sh", "imager_custom set_hostname \"hub-one\"\nset_user 'x'\n"}} << OptText("x")
        << OptText("hub-one") << OptText() << OptText() << false << true;
}

void TestSDCardConfiguration::readRules()
{
    QFETCH(Files, files);
    QFETCH(OptText, user);
    QFETCH(OptText, host);
    QFETCH(OptText, ssid);
    QFETCH(OptText, country);
    QFETCH(bool, ssh);
    QFETCH(bool, customised);
    const CardFolder card = CardFolder::withFiles(files);
    // No locale is passed, as the description, the part with a date in it, isn't compared here.
    const SDCardConfiguration config = SDCardConfiguration::read(card.volume());
    QCOMPARE(config.userName, user);
    QCOMPARE(config.hostName, host);
    QCOMPARE(config.wifiSSID, ssid);
    QCOMPARE(config.wifiCountry, country);
    QCOMPARE(config.sshEnabled, ssh);
    QCOMPARE(config.hasImagerCustomisation, customised);
}

// The description is built from up to three parts: the release from the volume label, the edition
// from the stage, and the build date from the first line of "issue.txt". A part that isn't known
// is left out together with its separator.
void TestSDCardConfiguration::osDescription_data()
{
    QTest::addColumn<QString>("volumeName");
    QTest::addColumn<QByteArray>("issue");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("expected");
    QTest::addRow("capital bootfs") << "BOOTFS" << QByteArray() << "en_GB" << "Raspberry Pi OS (Bookworm or later)";
    // The whole label has to match, apart from its case: "BOOTFS" is recognised in the row above,
    // "bootfs 1" is not.
    QTest::addRow("bootfs with a number") << "bootfs 1" << QByteArray() << "en_GB" << "Raspberry Pi system card";
    // Of the stages used in these rows, 2 means Lite and 5 means with desktop; 3 says nothing
    // about the edition.
    QTest::addRow("stage 3 adds no edition") << "bootfs" << QByteArray("img\nstage3\n") << "en_GB"
                                             << "Raspberry Pi OS (Bookworm or later)";
    QTest::addRow("stage 5") << "boot" << QByteArray("img\nstage5\n") << "en_GB"
                             << "Raspberry Pi OS (Bullseye or earlier) · with desktop";
    QTest::addRow("US date order") << "bootfs" << QByteArray("Raspberry Pi reference 2024-07-04\nstage2\n") << "en_US"
                                   << "Raspberry Pi OS (Bookworm or later) · Lite · built July 4, 2024";
    // Only the date follows the locale; the words around it stay English. There is no stage line,
    // so the date comes straight after the release.
    QTest::addRow("German date") << "bootfs" << QByteArray("Raspberry Pi reference 2024-07-04\n") << "de_DE"
                                 << "Raspberry Pi OS (Bookworm or later) · built 4. Juli 2024";
    // Neither word is a date: February has no 30th, and "2023-1-05" lacks the zero in its month.
    // The description then ends after the release.
    QTest::addRow("no such day") << "bootfs" << QByteArray("reference 2023-02-30 2023-1-05\n") << "en_GB"
                                 << "Raspberry Pi OS (Bookworm or later)";
    // The impossible 2023-02-30 doesn't end the search; the next word, 2023-10-10, is a real day
    // and is used.
    QTest::addRow("second word that parses") << "bootfs" << QByteArray("ref 2023-02-30 2023-10-10\n") << "en_GB"
                                             << "Raspberry Pi OS (Bookworm or later) · built 10 October 2023";
}

void TestSDCardConfiguration::osDescription()
{
    QFETCH(QString, volumeName);
    QFETCH(QByteArray, issue);
    QFETCH(QString, locale);
    QFETCH(QString, expected);
    // A null array means a card without "issue.txt", as opposed to one with an empty file.
    const CardFolder card = issue.isNull() ? CardFolder::withFiles({}) : CardFolder::withFiles({{"issue.txt", issue}});
    QCOMPARE(SDCardConfiguration::osDescriptionFor(card.volume(volumeName), QLocale(locale)), expected);
}

// A setting in "config.txt" goes before the kernel files. Without one, "kernel8.img" means 64-bit
// and "kernel7l.img" on its own means 32-bit.
void TestSDCardConfiguration::is64Bit_data()
{
    QTest::addColumn<Files>("files");
    QTest::addColumn<OptBool>("expected");
    QTest::addRow("spaces around =") << Files{{"config.txt", "arm_64bit = 1\n"}} << OptBool(true);
    QTest::addRow("0 beats kernel8") << Files{{"config.txt", "arm_64bit=0\n"}, {"kernel8.img", ""}} << OptBool(false);
    // The rest of the line belongs to the value, so "1 # yes" is not 1 and counts as off. Since
    // the setting is present, "kernel8.img" isn't asked.
    QTest::addRow("trailing comment") << Files{{"config.txt", "arm_64bit=1 # yes\n"}, {"kernel8.img", ""}}
                                      << OptBool(false);
    QTest::addRow("commented setting, kernel8") << Files{{"config.txt", "#arm_64bit=0\n"}, {"kernel8.img", ""}}
                                                << OptBool(true);
    // Section headers such as [pi3] aren't interpreted: the first arm_64bit line in the file
    // decides, whatever section a later one is in.
    QTest::addRow("first setting decides") << Files{{"config.txt", "arm_64bit=1\n[pi3]\narm_64bit=0\n"}} << OptBool(true);
    QTest::addRow("kernel7l only") << Files{{"kernel7l.img", ""}} << OptBool(false);
    // With neither a setting nor a kernel file the answer is empty, which callers must tell apart
    // from false.
    QTest::addRow("nothing") << Files{{"config.txt", "dtparam=audio=on\n"}} << OptBool();
}

void TestSDCardConfiguration::is64Bit()
{
    QFETCH(Files, files);
    QFETCH(OptBool, expected);
    // The temporary card lives until the whole comparison is done, so it still exists while
    // is64BitFor looks at its files.
    QCOMPARE(SDCardConfiguration::is64BitFor(CardFolder::withFiles(files).volume()), expected);
}

void TestSDCardConfiguration::scanners()
{
    // Only the quoted form; the first non-empty value decides.
    QCOMPARE(SDCardConfiguration::quotedSetting("ssid", "ssid=\"\"\n\tssid=\"Two\"\n"), OptText("Two"));
    // An unquoted value is passed over, and a quote that is opened but not closed gives no value.
    QCOMPARE(SDCardConfiguration::quotedSetting("ssid", "ssid=Plain\nssid=\"\n"), OptText());
    QCOMPARE(SDCardConfiguration::quotedSetting("ssid", "ssid=\"日本 📶\"\r\n"), OptText("日本 📶"));
    // The empty first value is skipped. In the second, the spaces around the value and then its
    // quotes are removed, which leaves "gb" in its own case.
    QCOMPARE(SDCardConfiguration::plainSetting("country", "country=\"\"\ncountry= \"gb\" \n"), OptText("gb"));
    // The key has to begin the line's text: "country" inside "xcountry" doesn't match.
    QCOMPARE(SDCardConfiguration::plainSetting("country", "xcountry=GB\n"), OptText());

    // The first uncommented line with the command decides, even when it gives nothing.
    QCOMPARE(SDCardConfiguration::commandArgument("set_hostname", "set_hostname '$H'\nset_hostname 'b'\n"), OptText());
    // The commented line is skipped. The command may follow other words, here "x", and its first
    // quoted value is the result, so "b" and not "c".
    QCOMPARE(SDCardConfiguration::commandArgument("set_hostname", "#set_hostname 'a'\nx set_hostname 'b' 'c'\n"),
             OptText("b"));
    QCOMPARE(SDCardConfiguration::commandArgument("set_user", "set_user 'open\n"), OptText());
    QCOMPARE(SDCardConfiguration::commandArgument("set_user", "set_user \"dq\" x\n"), OptText("dq"));
    // An empty first value ends the search; the "x" after it is not moved up into its place.
    QCOMPARE(SDCardConfiguration::commandArgument("set_user", "set_user '' 'x'\n"), OptText());
    QCOMPARE(SDCardConfiguration::commandArgument("set_user", "nothing\n"), OptText());
}

// Quoted values after set_wlan count by position: the first is the network name, the third the
// country. A missing third value means no country.
void TestSDCardConfiguration::imagerWiFi_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<OptText>("ssid");
    QTest::addColumn<OptText>("country");
    QTest::addRow("three values") << "imager_custom set_wlan 'Net' 'psk' 'GB'" << OptText("Net") << OptText("GB");
    QTest::addRow("hidden flag") << "imager_custom set_wlan -h 'Net' 'psk' 'SE'" << OptText() << OptText("SE");
    QTest::addRow("two values") << "set_wlan 'Net' 'psk'" << OptText("Net") << OptText();
    // The empty name still takes up the first position, so the passphrase isn't mistaken for the
    // name and GB remains the third value.
    QTest::addRow("empty network name") << "imager_custom set_wlan '' 'psk' 'GB'" << OptText() << OptText("GB");
    QTest::addRow("empty network name alone") << "set_wlan ''" << OptText() << OptText();
    // Unquoted shell variables are not values, as their content is known only when the script
    // runs.
    QTest::addRow("no values") << "set_wlan $A $B" << OptText() << OptText();
    // A script may write out a wpa_supplicant file instead of calling set_wlan; its ssid and
    // country lines are then read, indented or not.
    QTest::addRow("wpa form") << "cat <<EOF\ncountry=IE\nnetwork={\n ssid=\"Pub\"\n}\nEOF" << OptText("Pub")
                              << OptText("IE");
}

void TestSDCardConfiguration::imagerWiFi()
{
    QFETCH(QString, script);
    QFETCH(OptText, ssid);
    QFETCH(OptText, country);
    // The name comes first and the country second. Both compare as optional text, so a swapped
    // order would still compile and only these rows would show it.
    const auto [gotSSID, gotCountry] = SDCardConfiguration::imagerWiFi(script);
    QCOMPARE(gotSSID, ssid);
    QCOMPARE(gotCountry, country);
}

void TestSDCardConfiguration::unreadableFilesGiveNothing()
{
    // Not UTF-8, a folder in a file's place, a file too large to be a setting.
    CardFolder card = CardFolder::withFiles({{"userconf.txt", "na\xffme:hash\n"},
                                             {"firstrun.sh", QByteArray("set_hostname 'big'\n") + QByteArray(SDCardText::kLargestFile, '#')}});
    // Makes a folder with the name of the settings file, so the name exists but can't be read as a
    // file.
    QDir().mkpath(card.file("wpa_supplicant.conf"));
    const SDCardConfiguration config = SDCardConfiguration::read(card.volume());
    QCOMPARE(config.userName, OptText());
    // The script is 19 bytes longer than kLargestFile, the length of its first line. The command
    // stands right at the start, so reading just the permitted part would have found "big"; the
    // file has to be refused as a whole.
    QCOMPARE(config.hostName, OptText());
    QCOMPARE(config.wifiSSID, OptText());
    // A script that is refused for its size counts as no script, although it exists and isn't
    // empty.
    QVERIFY(!config.hasImagerCustomisation);
}

QTEST_GUILESS_MAIN(TestSDCardConfiguration)
#include "tst_sdcardconfiguration.moc"
