/*
 * Checks how a machine found on the network is scored, described and compared as a possible place
 * for the hub. The score adds up weights for the evidence flags, while the status line picks one
 * sentence by a fixed ranking and may draw on the SSH greeting or the hub details. The greeting
 * goes through osName(), which has its own table of rows. The last slots cover the order of the
 * evidence texts and the split between equality and identity.
 */
#include "records/picandidate.h"

#include <QtTest>

using namespace Qt::StringLiterals;

using Evidence = PiCandidate::Evidence;
using EvidenceSet = PiCandidate::EvidenceSet;

// Makes the flag set known to the meta type system, through which test columns are stored and
// fetched. The macro specialises a Qt template and so has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(PiCandidate::EvidenceSet)

namespace {
// Host and display name are fixed, so candidates built here differ only in evidence, greeting and
// hub. The last two are absent unless given.
PiCandidate candidate(EvidenceSet evidence, std::optional<QString> banner = std::nullopt,
                      std::optional<PiCandidate::HubPresence> hub = std::nullopt)
{
    PiCandidate c;
    c.host = u"192.168.1.20"_s;
    c.displayName = u"raspberrypi"_s;
    c.evidence = evidence;
    c.banner = banner;
    c.hub = hub;
    return c;
}
const QString kDebianGreeting = u"SSH-2.0-OpenSSH_9.2p1 Debian-2+deb12u3"_s;
} // namespace

class TestPiCandidate : public QObject
{
    Q_OBJECT

private slots:
    // An invalid QVariant stands for an absent greeting or hub, and a valid one holding an empty
    // text for one that is present but empty.
    void scoreAndLine_data()
    {
        QTest::addColumn<EvidenceSet>("evidence");
        QTest::addColumn<QVariant>("banner");
        QTest::addColumn<QVariant>("hubName"); // invalid: no hub
        QTest::addColumn<bool>("claimed");
        QTest::addColumn<int>("score");
        QTest::addColumn<QString>("line");

        const EvidenceSet all = Evidence::raspberryPiHardware | Evidence::debianBanner | Evidence::bonjour | Evidence::knownHostname
                                | Evidence::sshOpen;
        QTest::newRow("no sign") << EvidenceSet() << QVariant() << QVariant() << false << 0 << u"SSH is open"_s;
        // The explicit EvidenceSet is needed for a lone flag: Qt Test compares the streamed type
        // with the column's, and a single enum value is not a set.
        QTest::newRow("only ssh") << EvidenceSet(Evidence::sshOpen) << QVariant() << QVariant() << false << 0 << u"SSH is open"_s;
        // The weights are 8 for the hardware, 4 for the Debian sign, 3 for the host name, 2 for
        // the announcement and 0 for open SSH, which gives 17.
        QTest::newRow("every sign") << all << QVariant(kDebianGreeting) << QVariant() << false << 17
                                    << u"Raspberry Pi · ready for the hub"_s;
        QTest::newRow("debian greeting") << (Evidence::debianBanner | Evidence::sshOpen) << QVariant(kDebianGreeting) << QVariant()
                                         << false << 4 << u"Linux · OpenSSH 9.2p1 (Debian)"_s;
        // The 4 points come from the flag, not the greeting, and the line falls back to a general
        // text.
        QTest::newRow("debian sign, no greeting") << EvidenceSet(Evidence::debianBanner) << QVariant() << QVariant() << false << 4
                                                  << u"Linux machine"_s;
        // A blank greeting is still present, so the line is built from it and ends after the dot
        // with an empty name.
        QTest::newRow("debian sign, blank greeting") << EvidenceSet(Evidence::debianBanner) << QVariant(u"  \r\n"_s) << QVariant()
                                                     << false << 4 << u"Linux · "_s;
        QTest::newRow("host name outranks announcement") << (Evidence::bonjour | Evidence::knownHostname) << QVariant() << QVariant()
                                                         << false << 5 << u"Answers on a Raspberry Pi hostname"_s;
        // 4 + 3 gives 7. The score adds both signs, but the line shows only the higher-ranked one.
        QTest::newRow("greeting outranks host name") << (Evidence::debianBanner | Evidence::knownHostname)
                                                     << QVariant(u"SSH-2.0-OpenSSH_8.4p1 Ubuntu-6"_s) << QVariant() << false << 7
                                                     << u"Linux · OpenSSH 8.4p1"_s;
        QTest::newRow("announced") << EvidenceSet(Evidence::bonjour) << QVariant() << QVariant() << false << 2
                                   << u"Announced on your network"_s;
        // A hub decides the line before any evidence is looked at, and adds nothing to the score.
        QTest::newRow("unclaimed hub") << EvidenceSet(Evidence::sshOpen) << QVariant() << QVariant(u"Hub"_s) << false << 0
                                       << u"A Vantory hub is running here, waiting to be claimed"_s;
        QTest::newRow("claimed hub on a Pi") << (Evidence::raspberryPiHardware | Evidence::sshOpen) << QVariant() << QVariant(u"Home"_s)
                                             << true << 8 << u"“Home” is already set up here"_s;
        // The name is put between the quotes even when empty, so an unnamed hub still counts as a
        // hub.
        QTest::newRow("claimed hub without name") << EvidenceSet() << QVariant() << QVariant(u""_s) << true << 0
                                                  << u"“” is already set up here"_s;
    }

    void scoreAndLine()
    {
        QFETCH(EvidenceSet, evidence);
        QFETCH(QVariant, banner);
        QFETCH(QVariant, hubName);
        QFETCH(bool, claimed);
        QFETCH(int, score);
        QFETCH(QString, line);
        std::optional<PiCandidate::HubPresence> hub;
        // Testing the variant for validity, not the text for emptiness, keeps the row with an
        // unnamed hub from losing its hub.
        if (hubName.isValid())
            hub = PiCandidate::HubPresence{u"hub-1"_s, hubName.toString(), claimed};
        const auto c = candidate(evidence, banner.isValid() ? std::optional<QString>(banner.toString()) : std::nullopt, hub);
        QCOMPARE(c.score(), score);
        QCOMPARE(c.statusLine(), line);
    }

    // The name is the first word once SSH-2.0- is gone, with the underscore after OpenSSH turned
    // into a space. A mark for Debian is added whatever its case, and for the Raspbian greeting as
    // well.
    void osName_data()
    {
        QTest::addColumn<QString>("banner");
        QTest::addColumn<QString>("name");
        QTest::newRow("debian") << kDebianGreeting << u"OpenSSH 9.2p1 (Debian)"_s;
        QTest::newRow("raspbian later on") << u"SSH-2.0-OpenSSH_7.9p1 Raspbian-10+deb10u2"_s << u"OpenSSH 7.9p1 (Debian)"_s;
        QTest::newRow("ubuntu") << u"SSH-2.0-OpenSSH_8.9p1 Ubuntu-3ubuntu0.6"_s << u"OpenSSH 8.9p1"_s;
        QTest::newRow("dropbear") << u"SSH-2.0-dropbear_2022.83"_s << u"dropbear_2022.83"_s;
        // Only the 2.0 prefix is removed. The underscore is replaced all the same, even in the
        // middle of a word.
        QTest::newRow("protocol 1.99 keeps its prefix") << u"SSH-1.99-OpenSSH_3.9p1"_s << u"SSH-1.99-OpenSSH 3.9p1"_s;
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("blank") << u" \t\r\n"_s << QString();
        QTest::newRow("line end trimmed") << u"SSH-2.0-OpenSSH_9.6\r\n"_s << u"OpenSSH 9.6"_s;
        QTest::newRow("prefix anywhere") << u"x SSH-2.0-y"_s << u"x"_s;
        QTest::newRow("case of debian") << u"SSH-2.0-OpenSSH_9.2p1 DEBIAN"_s << u"OpenSSH 9.2p1 (Debian)"_s;
        // The prefix has to go before the first word is taken, and empty pieces must be skipped;
        // otherwise the leading spaces would yield an empty name.
        QTest::newRow("runs of spaces") << u"SSH-2.0-  OpenSSH_9.2p1   Debian"_s << u"OpenSSH 9.2p1 (Debian)"_s;
        QTest::newRow("no-break spaces trimmed") << u"\u00a0SSH-2.0-OpenSSH_9.2\u2028"_s << u"OpenSSH 9.2"_s;
    }

    void osName()
    {
        QFETCH(QString, banner);
        QFETCH(QString, name);
        // Without :: the name would find this slot and not the free function under test.
        QCOMPARE(::osName(banner), name);
    }

    void evidenceTexts()
    {
        QStringList texts;
        for (Evidence e : PiCandidate::allEvidence())
            texts << PiCandidate::evidenceText(e);
        // The order is part of the check. The extra parentheses keep the macro from splitting the
        // braced list at its commas.
        QCOMPARE(texts, (QStringList{u"raspberryPiHardware"_s, u"debianBanner"_s, u"bonjour"_s, u"knownHostname"_s, u"sshOpen"_s}));
    }

    void equalityAndIdentity()
    {
        const auto a = candidate(Evidence::bonjour | Evidence::sshOpen);
        const auto b = candidate(Evidence::sshOpen | Evidence::bonjour); // a set: order does not matter
        QCOMPARE(a, b);
        QCOMPARE(qHash(a), qHash(b));

        auto c = a;
        // Assigning QString() fills the optional with an empty text; std::nullopt would be needed
        // to clear it.
        c.banner = QString(); // present but empty differs from absent
        QVERIFY(a != c);
        QVERIFY(qHash(a) != qHash(c));

        auto d = a;
        d.hub = PiCandidate::HubPresence{u"h"_s, u"n"_s, false};
        auto e = d;
        // Claiming a hub changes the record's value but not which machine it is, so equality
        // breaks and identity holds.
        e.hub->claimed = true;
        QVERIFY(d != e);
        QCOMPARE(d.identity(), e.identity());
    }
};

QTEST_GUILESS_MAIN(TestPiCandidate)
#include "tst_records_picandidate.moc"
