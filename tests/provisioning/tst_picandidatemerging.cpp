// One record per machine from what the discovery sources heard, in the orders they hear it;
// announced names read from service names; the published order.
#include "provisioning/picandidatemerging.h"

#include <QTest>

using namespace Qt::StringLiterals;
using Evidence = PiCandidate::Evidence;

namespace {

// The records each source makes, as the finder builds them.
PiCandidateRecord swept(const QString &address)
{
    PiCandidateRecord r;
    r.displayName = address;
    // The lowest of the three name ranks used here: a known host name or an announced name that
    // joins this record replaces the address as its display name.
    r.nameRank = PiCandidateRecord::sweptAddress;
    r.address = address;
    r.evidence = Evidence::sshOpen;
    return r;
}

PiCandidateRecord knownName(const QString &name, const QString &address)
{
    PiCandidateRecord r;
    // Cuts the six characters of ".local", so "raspberrypi.local" gives "raspberrypi". The name
    // passed in must end that way.
    r.displayName = name.chopped(6);
    r.nameRank = PiCandidateRecord::knownHostname;
    r.mdnsHost = name;
    r.address = address;
    r.evidence = Evidence::knownHostname | Evidence::sshOpen;
    return r;
}

// No address is set, as an announcement alone does not tell one. Such a record can be matched by
// its host name but not by address.
PiCandidateRecord announced(const QString &name)
{
    PiCandidateRecord r;
    r.displayName = name;
    r.nameRank = PiCandidateRecord::announcedName;
    // Spaces become hyphens, so "Kitchen Pi" gives "Kitchen-Pi.local". The copy is needed because
    // replace() changes the string it is called on.
    r.mdnsHost = QString(name).replace(u' ', u'-') + u".local"_s;
    r.evidence = Evidence::bonjour;
    return r;
}

// Carries both the host name and the address, which makes it the record that can link an earlier
// announcement to a sweep hit.
PiCandidateRecord announcedAnswer(const QString &name, const QString &address)
{
    PiCandidateRecord r = announced(name);
    r.address = address;
    r.evidence |= Evidence::sshOpen;
    return r;
}

// Replaces the evidence instead of adding to it, so a score row has exactly the flags it lists,
// without a hidden bonjour.
PiCandidateRecord withEvidence(const QString &name, PiCandidate::EvidenceSet evidence)
{
    PiCandidateRecord r = announced(name);
    r.evidence = evidence;
    return r;
}

// "host | display name | score" per published candidate.
QStringList summary(const QList<PiCandidate> &candidates)
{
    QStringList out;
    for (const PiCandidate &c : candidates)
        out.append(u"%1 | %2 | %3"_s.arg(c.host, c.displayName).arg(c.score()));
    return out;
}

} // namespace

// Plays source records into PiCandidateMerging in a given order and compares the ranked result as
// short texts. The data rows differ mainly in which source is heard first, since a record can gain
// its name or address late. Separate tests cover a direct merge of two records and the reading of
// service names into announcements.
class TestPiCandidateMerging : public QObject
{
    Q_OBJECT

private slots:
    void eventOrders_data()
    {
        QTest::addColumn<QList<PiCandidateRecord>>("events");
        QTest::addColumn<QStringList>("expected");

        // The machine scores 5: 3 for the known name, 2 for the announcement, 0 for open SSH. Its
        // record already has raspberrypi.local as host name and keeps it, so the two announced
        // names stay as records of their own with 2 each, sorted Den before Kitchen.
        QTest::addRow("sweep, known name, announcements")
            << QList{swept(u"192.168.1.20"_s), knownName(u"raspberrypi.local"_s, u"192.168.1.20"_s),
                     announced(u"Kitchen Pi"_s), announcedAnswer(u"Kitchen Pi"_s, u"192.168.1.20"_s),
                     announced(u"Den Pi"_s), announcedAnswer(u"Den Pi"_s, u"192.168.1.20"_s)}
            // The machine is renamed once by the first announced name that answers there; the
            // announcements' own records keep names the machine is not known under.
            << QStringList{u"192.168.1.20 | Kitchen Pi | 5"_s, u"Den-Pi.local | Den Pi | 2"_s,
                           u"Kitchen-Pi.local | Kitchen Pi | 2"_s};
        QTest::addRow("sweep then known name renames")
            << QList{swept(u"192.168.1.20"_s), knownName(u"raspberrypi.local"_s, u"192.168.1.20"_s)}
            << QStringList{u"192.168.1.20 | raspberrypi | 3"_s};
        // The answer gives the announced record its address, so the sweep hit and the known name
        // both join it by address. The known name ranks lower and does not rename it.
        QTest::addRow("announcement first")
            << QList{announced(u"Kitchen Pi"_s), announcedAnswer(u"Kitchen Pi"_s, u"192.168.1.20"_s),
                     swept(u"192.168.1.20"_s), knownName(u"raspberrypi.local"_s, u"192.168.1.20"_s)}
            << QStringList{u"192.168.1.20 | Kitchen Pi | 5"_s};
        // The record swept at .30 has no host name yet, so the answer can join it with the
        // announced one and nothing is left over, unlike in the first row. The hit at .40 must
        // stay untouched.
        QTest::addRow("announced name joins a sweep hit when it answers there")
            << QList{swept(u"192.168.1.40"_s), announced(u"pi"_s), swept(u"192.168.1.30"_s),
                     announcedAnswer(u"pi"_s, u"192.168.1.30"_s)}
            << QStringList{u"192.168.1.30 | pi | 2"_s, u"192.168.1.40 | 192.168.1.40 | 0"_s};
        // One record has just a host name and the other just an address, so nothing shows that
        // they are the same machine.
        QTest::addRow("announced without address, sweep hit: two until it answers")
            << QList{announced(u"pi"_s), swept(u"192.168.1.30"_s)}
            << QStringList{u"pi.local | pi | 2"_s, u"192.168.1.30 | 192.168.1.30 | 0"_s};
        // Host names are matched ignoring case, and the spelling heard first is kept.
        QTest::addRow("Pi.local and pi.local")
            << QList{announced(u"Pi"_s), announced(u"pi"_s)} << QStringList{u"Pi.local | Pi | 2"_s};
        // Two known addresses that differ keep records apart even when the host name is the same.
        QTest::addRow("two addresses, one name")
            << QList{knownName(u"raspberrypi.local"_s, u"192.168.1.20"_s),
                     knownName(u"raspberrypi.local"_s, u"192.168.1.21"_s)}
            << QStringList{u"192.168.1.20 | raspberrypi | 3"_s, u"192.168.1.21 | raspberrypi | 3"_s};
        // Scores are 8 for the hardware, 4 + 3 + 0 = 7 for zed, and 3 + 2 = 5 for both alpha and
        // Beta. The tie is settled by name, where a comparison by case would put Beta first.
        QTest::addRow("score, then name ignoring case")
            << QList{withEvidence(u"Beta"_s, Evidence::knownHostname | Evidence::sshOpen | Evidence::bonjour),
                     withEvidence(u"zed"_s, Evidence::debianBanner | Evidence::knownHostname | Evidence::sshOpen),
                     withEvidence(u"alpha"_s, Evidence::knownHostname | Evidence::bonjour),
                     withEvidence(u"hw"_s, Evidence::raspberryPiHardware)}
            << QStringList{u"hw.local | hw | 8"_s, u"zed.local | zed | 7"_s, u"alpha.local | alpha | 5"_s,
                           u"Beta.local | Beta | 5"_s};
        // The first two names contain an apostrophe and a semicolon and have no address to be
        // listed under, so they are dropped. Den Pi is published by its address.
        QTest::addRow("a name that is no host is never a host")
            << QList{announced(u"Pi's Box"_s), announced(u"a;rm -rf"_s), announcedAnswer(u"Den Pi"_s, u"10.0.0.4"_s)}
            << QStringList{u"10.0.0.4 | Den Pi | 2"_s};
    }
    void eventOrders()
    {
        QFETCH(QList<PiCandidateRecord>, events);
        QFETCH(QStringList, expected);
        QList<PiCandidateRecord> records;
        // Added one at a time to the same list, because what a record joins depends on what was
        // heard before it. Ranking happens once, at the end.
        for (const PiCandidateRecord &event : events)
            PiCandidateMerging::addRecord(records, event);
        QCOMPARE(summary(PiCandidateMerging::ranked(records)), expected);
    }

    void mergeKeepsKnownValuesAndTheBetterName()
    {
        PiCandidateRecord existing = knownName(u"raspberrypi.local"_s, u"10.0.0.4"_s);
        existing.banner = u"SSH-2.0-first"_s;
        existing.hub = PiCandidate::HubPresence{u"hub-1"_s, u"Home"_s, true};
        PiCandidateRecord newer = announcedAnswer(u"Kitchen Pi"_s, u"10.0.0.9"_s);
        newer.banner = u"SSH-2.0-second"_s;
        newer.mac = u"DC:A6:32:01:02:03"_s;
        newer.hub = PiCandidate::HubPresence{u"hub-2"_s, u"Other"_s, false};
        // Merging fills gaps and does not overwrite: address, host name, banner and hub stay,
        // while the missing MAC is taken over. The evidence of both is combined, and the name
        // alone can be replaced, by a higher rank.
        existing.merge(newer);
        QCOMPARE(existing.address, std::optional(u"10.0.0.4"_s));
        QCOMPARE(existing.mdnsHost, std::optional(u"raspberrypi.local"_s));
        QCOMPARE(existing.banner, std::optional(u"SSH-2.0-first"_s));
        QCOMPARE(existing.mac, std::optional(u"DC:A6:32:01:02:03"_s));
        // The hub is kept as a whole. Replacing it with a later answer, as the finder does on a
        // new sweep, is therefore not something merge() can be used for.
        QCOMPARE(existing.hub->hubID, u"hub-1"_s);
        QCOMPARE(existing.displayName, u"Kitchen Pi"_s);
        QCOMPARE(existing.evidence, Evidence::knownHostname | Evidence::sshOpen | Evidence::bonjour);
        // An equal rank does not rename.
        existing.merge(announcedAnswer(u"Den Pi"_s, u"10.0.0.4"_s));
        QCOMPARE(existing.displayName, u"Kitchen Pi"_s);
    }

    void announcementsFromServiceNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("isService");
        QTest::addColumn<std::optional<PiAnnouncement>>("expected");
        const auto a = [](QString display, QString host, std::optional<QString> mac = std::nullopt) {
            return std::optional(PiAnnouncement{std::move(display), std::move(host), std::move(mac)});
        };
        // The bracketed MAC and the space before it are cut off before the host name is built.
        // Octets of one digit are padded and letters put in upper case: 1:2:3 becomes 01:02:03.
        QTest::addRow("name and MAC") << u"Living Room Pi [b8:27:eb:1:2:3]"_s << true
                                      << a(u"Living Room Pi"_s, u"Living-Room-Pi.local"_s, u"B8:27:EB:01:02:03"_s);
        QTest::addRow("plain name") << u"raspberrypi"_s << true << a(u"raspberrypi"_s, u"raspberrypi.local"_s);
        // Once the MAC is cut off no name remains, so there is nothing to announce.
        QTest::addRow("only a MAC") << u"[dc:a6:32:1:2:3]"_s << true << std::optional<PiAnnouncement>();
        // Brackets that hold no MAC are part of the name and go into the host name too.
        // fromResult() does not judge whether the result is usable as a host.
        QTest::addRow("brackets without a MAC") << u"Pi [lab]"_s << true << a(u"Pi [lab]"_s, u"Pi-[lab].local"_s);
        // Outer spaces are kept when there is no MAC to cut off, and each turns into a hyphen: "
        // Pi " gives "-Pi-.local".
        QTest::addRow("untrimmed without a MAC") << u" Pi "_s << true << a(u" Pi "_s, u"-Pi-.local"_s);
        // The same name as in the accepted row above, so the isService flag alone decides here.
        QTest::addRow("no service") << u"raspberrypi"_s << false << std::optional<PiAnnouncement>();
        QTest::addRow("empty") << QString() << true << std::optional<PiAnnouncement>();
    }
    void announcementsFromServiceNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, isService);
        QFETCH(std::optional<PiAnnouncement>, expected);
        DnsSdResult result;
        result.name = name;
        result.type = u"_workstation._tcp"_s;
        result.domain = u"local"_s;
        result.isService = isService;
        const auto announcement = PiAnnouncement::fromResult(result);
        // QCOMPARE leaves the function on a mismatch. Past this line both are set or both are
        // empty, which the dereferences of announcement below rely on.
        QCOMPARE(announcement.has_value(), expected.has_value());
        if (expected) {
            QCOMPARE(announcement->displayName, expected->displayName);
            QCOMPARE(announcement->hostname, expected->hostname);
            QCOMPARE(announcement->mac, expected->mac);
        }
    }
};

QTEST_GUILESS_MAIN(TestPiCandidateMerging)
#include "tst_picandidatemerging.moc"
