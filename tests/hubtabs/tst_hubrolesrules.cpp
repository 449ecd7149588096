// The roles card's rules as tables: role order, permission groups, the optimistic lists against
// the hub's next report, the layout choice, member counts and the removal wording; and the card's
// naming (clamped as typed, collapsed as sent) and removal question over callbacks that record
// what they are handed.

#include "hubtabs/hubrolescardmodel.h"
#include "hubtabs/hubrolesrules.h"

#include "coroutines.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Arguments left out stay unset, as a report that leaves the field out would have them. The key is
// a copy of the id and builtin is not touched, so a test about either has to set it afterwards, as
// editable() does.
HubRole role(const QString &id, const QString &name, std::optional<qint64> sortOrder = std::nullopt,
             std::optional<QStringList> permissions = std::nullopt, std::optional<qint64> memberCount = std::nullopt)
{
    HubRole r;
    r.id = id;
    r.key = id;
    r.name = name;
    r.sortOrder = sortOrder;
    r.permissions = permissions;
    r.memberCount = memberCount;
    return r;
}

// Keeps the order and drops everything else, so a failed comparison prints just the ids.
QStringList ids(const QList<HubRole> &roles)
{
    QStringList out;
    for (const HubRole &r : roles)
        out.append(r.id);
    return out;
}

using Optimistic = QHash<QString, QStringList>;
using Sentence = HubRolesCardModel::Sentence;

// A manager's card over `roles` whose callbacks record the names and roles they are handed.
struct RecordingCard
{
    // The callbacks installed on the card hold this struct's address, so a RecordingCard must stay
    // where it was constructed and not be copied or moved.
    HubRolesCardModel card;
    // One entry per call, in call order: the verb, the role's id if there is one, then the name,
    // joined by colons, as in "rename:c:Cleaners".
    QStringList sent;

    explicit RecordingCard(const QList<HubRole> &roles)
    {
        HubRolesCardModel::Callbacks callbacks;
        // A QCoro task runs at once up to its first suspension, and there is none here, so the
        // entry is recorded by the time the call returns. Returning no sentence is success to the
        // card: naming() expects the form to close after it.
        callbacks.create = [this](QString name) -> QCoro::Task<Sentence> {
            sent.append(u"create:"_s + name);
            co_return std::nullopt;
        };
        callbacks.rename = [this](HubRole role, QString name) -> QCoro::Task<Sentence> {
            sent.append(u"rename:"_s + role.id + u":"_s + name);
            co_return std::nullopt;
        };
        callbacks.remove = [this](HubRole role) -> QCoro::Task<Sentence> {
            sent.append(u"remove:"_s + role.id);
            co_return std::nullopt;
        };
        card.setCallbacks(std::move(callbacks));
        card.setCanManage(true);
        card.setRoles(roles);
    }
};

} // namespace

// Qt Test runs each _data method once, then the method of the same name once per row. QFETCH finds
// a column by its name and type, so a renamed or retyped column has to change in both.
class TestHubRolesRules : public QObject
{
    Q_OBJECT

private slots:
    void sortedRoles_data()
    {
        QTest::addColumn<QList<HubRole>>("roles");
        QTest::addColumn<QStringList>("order");
        // An absent sortOrder counts as 0, so the order is -1 (c), absent (b), 2 (a).
        QTest::newRow("sortOrder -1, absent, 2")
            << QList<HubRole>{role(u"a"_s, u"A"_s, 2), role(u"b"_s, u"B"_s), role(u"c"_s, u"C"_s, -1)}
            << QStringList{u"c"_s, u"b"_s, u"a"_s};
        // With equal sort orders the name decides, by character code and not by alphabet: "G" is
        // U+0047 and "m" is U+006D, so Guest leads.
        QTest::newRow("capital before small")
            << QList<HubRole>{role(u"m"_s, u"member"_s, 1), role(u"g"_s, u"Guest"_s, 1)} << QStringList{u"g"_s, u"m"_s};
        QTest::newRow("Z before a") << QList<HubRole>{role(u"a"_s, u"alpha"_s), role(u"z"_s, u"Zulu"_s)}
                                    << QStringList{u"z"_s, u"a"_s};
        // "é" composed and decomposed are one name: the hub's order stays.
        QTest::newRow("NFC ties keep the hub's order")
            << QList<HubRole>{role(u"d"_s, u"Cafe\u0301"_s), role(u"c"_s, u"Caf\u00e9"_s)} << QStringList{u"d"_s, u"c"_s};
        // Composed, the fourth letters decide: "e" (U+0065) comes before "é" (U+00E9), so Cafez
        // leads.
        QTest::newRow("decomposed sorts as composed")
            << QList<HubRole>{role(u"e"_s, u"Cafe\u0301"_s), role(u"f"_s, u"Cafez"_s)} << QStringList{u"f"_s, u"e"_s};
        // 0 and absent tie, and so do the names. The ids run backwards, so breaking the tie by id
        // would fail here; the sort has to be stable.
        QTest::newRow("equal keep the hub's order")
            << QList<HubRole>{role(u"2"_s, u"Same"_s, 0), role(u"1"_s, u"Same"_s)} << QStringList{u"2"_s, u"1"_s};
    }
    void sortedRoles()
    {
        QFETCH(QList<HubRole>, roles);
        QFETCH(QStringList, order);
        QCOMPARE(ids(hubroles::sortedRoles(roles)), order);
    }

    // Groups come in the order they first appear and keep their permissions in catalog order: a
    // and c end up together under Devices although b stands between them. An empty catalog gives
    // no groups, not one empty group.
    void groupedCatalog()
    {
        const auto p = [](const QString &key, const QString &group) { return HubPermission{key, group, key, {}}; };
        const QList<hubroles::PermissionGroup> groups = hubroles::groupedCatalog(
            {p(u"a"_s, u"Devices"_s), p(u"b"_s, u"People"_s), p(u"c"_s, u"Devices"_s)});
        // A failed QCOMPARE leaves the method, so at(0) and at(1) below are not reached with too
        // few groups.
        QCOMPARE(groups.size(), 2);
        QCOMPARE(groups.at(0).group, u"Devices"_s);
        QCOMPARE(groups.at(0).permissions, (QList<HubPermission>{p(u"a"_s, u"Devices"_s), p(u"c"_s, u"Devices"_s)}));
        QCOMPARE(groups.at(1).group, u"People"_s);
        QVERIFY(hubroles::groupedCatalog({}).isEmpty());
    }

    void toggled()
    {
        // Switching off removes the first match and leaves the rest, so the second "a" of {a, b,
        // a} survives.
        QCOMPARE(hubroles::toggled({u"a"_s, u"b"_s, u"a"_s}, u"a"_s), (QStringList{u"b"_s, u"a"_s}));
        // Switching on appends at the end; the list is not sorted.
        QCOMPARE(hubroles::toggled({u"a"_s}, u"c"_s), (QStringList{u"a"_s, u"c"_s}));
    }

    void editable_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<std::optional<bool>>("builtin");
        QTest::addColumn<bool>("canManage");
        QTest::addColumn<bool>("editable");
        // An unset builtin counts as not built-in.
        QTest::newRow("own role, manager") << u"cleaner"_s << std::optional<bool>() << true << true;
        QTest::newRow("own role, viewer") << u"cleaner"_s << std::optional<bool>(false) << false << false;
        QTest::newRow("built-in member") << u"member"_s << std::optional<bool>(true) << true << false;
        // The key alone locks the owner role, so a hub that leaves out the built-in mark does not
        // open it for editing.
        QTest::newRow("owner, not marked built-in") << u"owner"_s << std::optional<bool>() << true << false;
    }
    void editable()
    {
        QFETCH(QString, key);
        QFETCH(std::optional<bool>, builtin);
        QFETCH(bool, canManage);
        QFETCH(bool, editable);
        HubRole r = role(u"r"_s, u"R"_s);
        r.key = key;
        r.builtin = builtin;
        QCOMPARE(hubroles::isEditable(r, canManage), editable);
    }

    void reconcileOptimistic_data()
    {
        QTest::addColumn<Optimistic>("optimistic");
        QTest::addColumn<QList<HubRole>>("before");
        QTest::addColumn<QList<HubRole>>("after");
        QTest::addColumn<Optimistic>("kept");
        // All but the last row share this start: the hub reported {a} for role m, and the user
        // then switched on b, so the optimistic list is {a, b}.
        const QList<HubRole> was{role(u"m"_s, u"Member"_s, 1, QStringList{u"a"_s})};
        const Optimistic edit{{u"m"_s, {u"a"_s, u"b"_s}}};
        // Lists are compared as sets: {b, a, b} holds the same permissions as {a, b}. The hub has
        // caught up, so the entry is dropped.
        QTest::newRow("report equals the edit, in another order")
            << edit << was << QList<HubRole>{role(u"m"_s, u"Member"_s, 1, QStringList{u"b"_s, u"a"_s, u"b"_s})}
            << Optimistic();
        // The hub still reports the list from before the edit, so it has not taken the edit yet
        // and the entry stays.
        QTest::newRow("report unchanged") << edit << was << QList<HubRole>{role(u"m"_s, u"Member"_s, 1, QStringList{u"a"_s})}
                                          << edit;
        // Only the permissions count as a change; a new name in the report does not drop the edit.
        QTest::newRow("unchanged, renamed meanwhile")
            << edit << was << QList<HubRole>{role(u"m"_s, u"Members"_s, 1, QStringList{u"a"_s})} << edit;
        // {c} is neither the old list nor the edit, so something else changed the role and the
        // hub's report wins.
        QTest::newRow("changed another way")
            << edit << was << QList<HubRole>{role(u"m"_s, u"Member"_s, 1, QStringList{u"c"_s})} << Optimistic();
        // An entry whose role is no longer reported goes too, or it would stay in the hash with no
        // role to settle it.
        QTest::newRow("role gone") << edit << was << QList<HubRole>{role(u"g"_s, u"Guest"_s)} << Optimistic();
        // The role was not in the earlier report and now comes without a list. An absent list and
        // an empty edit hold the same permissions, so nothing is left to keep.
        QTest::newRow("new role, absent list, edit empty")
            << Optimistic{{u"n"_s, {}}} << QList<HubRole>() << QList<HubRole>{role(u"n"_s, u"New"_s)} << Optimistic();
    }
    void reconcileOptimistic()
    {
        QFETCH(Optimistic, optimistic);
        QFETCH(QList<HubRole>, before);
        QFETCH(QList<HubRole>, after);
        QFETCH(Optimistic, kept);
        QCOMPARE(hubroles::reconcileOptimistic(optimistic, before, after), kept);
    }

    void needsScroll_data()
    {
        QTest::addColumn<int>("roles");
        QTest::addColumn<double>("width");
        QTest::addColumn<bool>("scrolls");
        // A width of 0 means there is no layout yet. Twelve roles would not fit in it, but the
        // answer is false until a real width arrives.
        QTest::newRow("not measured yet") << 12 << 0.0 << false;
        // The limit itself still fits: three roles need 576, and one less scrolls. For five roles
        // the rows place the limit above 700 and at or below 752.
        QTest::newRow("3 roles at 576") << 3 << 576.0 << false;
        QTest::newRow("3 roles at 575") << 3 << 575.0 << true;
        QTest::newRow("5 roles at 700") << 5 << 700.0 << true;
        QTest::newRow("5 roles at 752") << 5 << 752.0 << false;
    }
    void needsScroll()
    {
        QFETCH(int, roles);
        QFETCH(double, width);
        QFETCH(bool, scrolls);
        QCOMPARE(hubroles::needsScroll(roles, width), scrolls);
    }

    void memberCountLabel()
    {
        // Zero takes the plural; only exactly 1 is "person".
        QCOMPARE(hubroles::memberCountLabel(0), u"0 people"_s);
        QCOMPARE(hubroles::memberCountLabel(1), u"1 person"_s);
        QCOMPARE(hubroles::memberCountLabel(12), u"12 people"_s);
    }

    void removalWording_data()
    {
        QTest::addColumn<std::optional<qint64>>("count");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        // A count the hub did not report is worded like 0.
        QTest::newRow("absent") << std::optional<qint64>() << u"Remove the role “Cleaners”?"_s
                                << u"Nobody is in it, so nobody loses anything. You can make it again later."_s;
        QTest::newRow("0") << std::optional<qint64>(0) << u"Remove the role “Cleaners”?"_s
                           << u"Nobody is in it, so nobody loses anything. You can make it again later."_s;
        // From one member on, the title is a statement and no longer a question, and the message
        // says what to do first. One member has a wording of its own.
        QTest::newRow("1") << std::optional<qint64>(1) << u"“Cleaners” can’t be removed yet"_s
                           << u"One person is in this role. Move them to another one first, then remove it — the hub "
                              u"won't take a role away from somebody who is standing in it."_s;
        QTest::newRow("2") << std::optional<qint64>(2) << u"“Cleaners” can’t be removed yet"_s
                           << u"2 people are in this role. Move them to other roles first, then remove it — the hub "
                              u"won't take a role away from somebody who is standing in it."_s;
    }
    void removalWording()
    {
        QFETCH(std::optional<qint64>, count);
        QFETCH(QString, title);
        QFETCH(QString, message);
        const HubRole r = role(u"c"_s, u"Cleaners"_s, std::nullopt, std::nullopt, count);
        QCOMPARE(hubroles::removalTitle(r), title);
        QCOMPARE(hubroles::removalMessage(r), message);
    }

    void naming_data()
    {
        QTest::addColumn<QString>("renaming"); // a role's name, or empty for a new role
        QTest::addColumn<QString>("typed");    // what the field hands in; empty: left as opened
        QTest::addColumn<QString>("shown");    // the draft afterwards
        // The single entry the card must record. Empty means nothing may be sent, and naming()
        // then also expects no saving, no task and a form that stays open.
        QTest::addColumn<QString>("sent");
        const QString a100(100, u'a');
        const QString b90(90, u'b');
        QString emoji;
        // 41 emoji make 82 units, one emoji over the limit of 80, so the clamped draft is exactly
        // 40 whole emoji.
        for (int i = 0; i < 41; ++i)
            emoji += u"\U0001F600"_s; // two units each
        // The draft stays as typed, so spaces do not vanish under the cursor. Trimming the ends
        // and joining runs of blanks and tabs happens on the way out.
        QTest::newRow("words collapsed") << QString() << u"  Night \t  shift "_s << u"  Night \t  shift "_s
                                         << u"create:Night shift"_s;
        QTest::newRow("long paste clamped") << QString() << a100 << a100.left(80) << u"create:"_s + a100.left(80);
        QTest::newRow("whole characters") << QString() << emoji << emoji.left(80) << u"create:"_s + emoji.left(80);
        // Opening a form does not clamp: a 90-character name from the hub is shown whole, and the
        // cut to 80 comes with sending.
        QTest::newRow("long name opens whole, sent cut") << b90 << QString() << b90 << u"rename:c:"_s + b90.left(80);
        QTest::newRow("unchanged name still sent") << u"Cleaners"_s << QString() << u"Cleaners"_s
                                                   << u"rename:c:Cleaners"_s;
        // Collapsing leaves nothing of this, so it counts as no name.
        QTest::newRow("blank never sent") << QString() << u" \t "_s << u" \t "_s << QString();
    }
    void naming()
    {
        QFETCH(QString, renaming);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QString, sent);
        // The one role's id is c in both cases, which is where the "c" in the rename entries comes
        // from.
        RecordingCard r({role(u"c"_s, renaming.isEmpty() ? u"Cleaners"_s : renaming)});
        if (renaming.isEmpty())
            r.card.startNaming();
        else
            r.card.startRenaming(u"c"_s);
        QVERIFY(r.card.isNaming());
        if (!typed.isEmpty())
            r.card.setNameDraft(typed);
        QCOMPARE(r.card.nameDraft(), shown);
        QCOMPARE(r.card.canSaveName(), !sent.isEmpty());
        // No task means there was nothing to send. A task can be moved but not copied, hence the
        // std::move out of the optional below.
        std::optional<QCoro::Task<>> task = r.card.commitNameTask();
        QCOMPARE(task.has_value(), !sent.isEmpty());
        if (task)
            awaitTask(std::move(*task));
        QCOMPARE(r.sent, sent.isEmpty() ? QStringList() : QStringList{sent});
        QCOMPARE(r.card.isNaming(), sent.isEmpty());
    }

    void removalQuestion_data()
    {
        QTest::addColumn<std::optional<qint64>>("count");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("cancel");
        QTest::addColumn<bool>("sends");
        QTest::newRow("absent") << std::optional<qint64>() << u"Remove"_s << u"Cancel"_s << true;
        QTest::newRow("0") << std::optional<qint64>(0) << u"Remove"_s << u"Cancel"_s << true;
        // An empty confirm label leaves just the OK: with members in the role the card explains
        // and offers no removal.
        QTest::newRow("1") << std::optional<qint64>(1) << QString() << u"OK"_s << false;
        QTest::newRow("2") << std::optional<qint64>(2) << QString() << u"OK"_s << false;
    }
    void removalQuestion()
    {
        QFETCH(std::optional<qint64>, count);
        QFETCH(QString, confirm);
        QFETCH(QString, cancel);
        QFETCH(bool, sends);
        RecordingCard r({role(u"c"_s, u"Cleaners"_s, std::nullopt, std::nullopt, count)});
        r.card.askRemoval(u"c"_s);
        // Taken as a copy, because confirming below closes the card's own question before its
        // labels could be compared.
        const HubConfirmation question = r.card.removal();
        QVERIFY(question.shown);
        QCOMPARE(question.confirmLabel, confirm);
        QCOMPARE(question.cancelLabel, cancel);
        QCOMPARE(question.destructive, sends);
        // The question closes as soon as it is answered, before the task is awaited and also when
        // there is none.
        std::optional<QCoro::Task<>> task = r.card.confirmRemovalTask();
        QVERIFY(!r.card.removal().shown);
        if (task)
            awaitTask(std::move(*task));
        QCOMPARE(r.sent, sends ? QStringList{u"remove:c"_s} : QStringList());
    }
};

// Runs on a QCoreApplication, so the tests have an event loop but need no display. The moc include
// below is required because the Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(TestHubRolesRules)
#include "tst_hubrolesrules.moc"
