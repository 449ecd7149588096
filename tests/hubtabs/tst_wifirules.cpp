// The Wi-Fi card's rules as tables: the check of a typed network (UTF-8 byte limits, raw keys),
// the reading of a refusal's body, and the sentence for every failed change.

#include "hubtabs/wifirules.h"

#include "connection/hubapiclient.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using namespace HubWiFiNetworksCard;

namespace {

// The expected sentences that several rows share are written once here; those needed by a single
// row stand in that row.
const QString kNoName = u"Type the network's name."_s;
const QString kLongName = u"A Wi-Fi name is at most 32 bytes long."_s;
const QString kNoPassword = u"The hub only joins networks that have a password."_s;
const QString kPasswordLength = u"A Wi-Fi password is 8 to 63 characters long."_s;
const QString kGeneral = u"This hub can't change its Wi-Fi networks from Corvel."_s;
const QString kNotInstalled = u"This hub was installed before it could change its own Wi-Fi networks. Updating it adds that."_s;

// 64 hex digits, 32 lower-case and 32 upper-case, so one value covers both the length and the
// mixed case of a raw key.
QString hex64() { return QString(32, u'a') + QString(32, u'F'); }

// failureMessage() takes a caught exception, so the answer is wrapped as one without having to be
// thrown.
std::exception_ptr badStatus(int status, const QString &body)
{
    return std::make_exception_ptr(HubAPIClient::ClientError::badStatus(status, body));
}

} // namespace

// Qt Test runs each slot once per row of the slot with the same name and "_data". The rules are
// plain functions, so no hub, window or state shared between tests is needed.
class TestWiFiRules : public QObject
{
    Q_OBJECT

private slots:
    void draftProblem_data()
    {
        QTest::addColumn<QString>("ssid");
        QTest::addColumn<QString>("passphrase");
        QTest::addColumn<QString>("problem"); // empty: none
        const QString ok = u"password1"_s;
        QTest::addRow("empty name") << QString() << ok << kNoName;
        QTest::addRow("name of spaces only") << u"   "_s << ok << kNoName;
        // A name is judged after trimming, and line breaks and tabs are trimmed like spaces, so
        // nothing is left of this one.
        QTest::addRow("name of line breaks only") << u"\n\t\r\n"_s << ok << kNoName;
        QTest::addRow("32 ASCII letters") << QString(32, u'n') << ok << QString();
        QTest::addRow("33 ASCII letters") << QString(33, u'n') << ok << kLongName;
        // The limit counts UTF-8 bytes: 11 characters of 3 bytes make 33, one over 32, though
        // there are only 11 characters. Ten of them make 30 and pass.
        QTest::addRow("eleven three-byte characters") << QString(11, QChar(0x20ac)) << ok << kLongName;
        QTest::addRow("ten three-byte characters") << QString(10, QChar(0x20ac)) << ok << QString();
        // Typed, this is 36 bytes; trimmed, it is exactly 32. Measuring before trimming would
        // refuse it.
        QTest::addRow("spaces around 32 letters") << u"  "_s + QString(32, u'n') + u" \n"_s << ok << QString();
        QTest::addRow("empty password") << u"Attic"_s << QString() << kNoPassword;
        // Unlike the name, the password is not trimmed: eight spaces are eight bytes, neither
        // empty nor too short.
        QTest::addRow("eight spaces") << u"Attic"_s << QString(8, u' ') << QString();
        QTest::addRow("7 bytes") << u"Attic"_s << u"1234567"_s << kPasswordLength;
        QTest::addRow("8 bytes") << u"Attic"_s << u"12345678"_s << QString();
        QTest::addRow("63 bytes") << u"Attic"_s << QString(63, u'p') << QString();
        // 64 bytes pass only as a raw key, which needs hex digits; "p" is not one, so the ordinary
        // limit of 63 applies.
        QTest::addRow("64 non-hex characters") << u"Attic"_s << QString(64, u'p') << kPasswordLength;
        QTest::addRow("64 hex digits, mixed case") << u"Attic"_s << hex64() << QString();
        QTest::addRow("64 lower-case hex digits") << u"Attic"_s << QString(64, u'0') << QString();
        QTest::addRow("65 hex digits") << u"Attic"_s << QString(65, u'a') << kPasswordLength;
        // 30 characters of 2 bytes make 60 bytes, within 8 to 63.
        QTest::addRow("30 two-byte characters") << u"Attic"_s << QString(30, QChar(0xe9)) << QString();
        // Only 32 characters but 64 bytes: over the limit, and not a raw key either.
        QTest::addRow("32 two-byte characters") << u"Attic"_s << QString(32, QChar(0xe9)) << kPasswordLength;
        // Eight bytes with the spaces, four without: trimming would turn a valid password into one
        // that is too short.
        QTest::addRow("password spaces count") << u"Attic"_s << u"  pass  "_s << QString();
        // Only one problem is reported, and the name's comes before the password's. The next row
        // shows the same for a name that is too long.
        QTest::addRow("both wrong: the name first") << u" "_s << u"short"_s << kNoName;
        QTest::addRow("long name, no password") << QString(33, u'n') << QString() << kLongName;
    }
    void draftProblem()
    {
        QFETCH(QString, ssid);
        QFETCH(QString, passphrase);
        QFETCH(QString, problem);
        // The namespace is spelled out because this slot has the same name and would hide the
        // function. No problem is compared as an empty string.
        QCOMPARE(HubWiFiNetworksCard::draftProblem(ssid, passphrase).value_or(QString()), problem);
    }

    void isRawKey_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("raw");
        QTest::addRow("64 hex digits") << hex64() << true;
        QTest::addRow("upper case") << QString(64, u'A') << true;
        QTest::addRow("63 hex digits") << QString(63, u'a') << false;
        QTest::addRow("65 hex digits") << QString(65, u'a') << false;
        // The length is right at 64, but the space counts as a character and is not trimmed away.
        QTest::addRow("one space") << QString(63, u'a') + u' ' << false;
        QTest::addRow("one g") << u'g' + QString(63, u'a') << false;
        // 64 user-perceived characters, but one of them is a digit with a combining mark.
        QTest::addRow("combining mark") << QString(63, u'a') + u"a\u0301"_s << false;
        // Unicode counts these as decimal digits, so a general digit test would accept them; a raw
        // key takes ASCII hex digits only.
        QTest::addRow("full-width digits") << QString(64, QChar(0xff10)) << false;
        QTest::addRow("empty") << QString() << false;
    }
    void isRawKey()
    {
        QFETCH(QString, text);
        QFETCH(bool, raw);
        QCOMPARE(HubWiFiNetworksCard::isRawKey(text), raw);
    }

    void unavailableMessage_data()
    {
        QTest::addColumn<QVariant>("reason");
        QTest::addColumn<QString>("sentence");
        QTest::addRow("no NetworkManager") << QVariant(u"no-networkmanager"_s)
                                           << u"This hub's system manages its Wi-Fi without NetworkManager, so its networks "
                                              "can't be changed from Corvel. Raspberry Pi OS Bookworm and later use it."_s;
        QTest::addRow("not installed") << QVariant(u"not-installed"_s) << kNotInstalled;
        // A code without a sentence of its own gets the general one, so a reason that a hub adds
        // later still reads sensibly. Codes are matched with their case, as the next row shows.
        QTest::addRow("another code") << QVariant(u"disabled"_s) << kGeneral;
        QTest::addRow("other case") << QVariant(u"Not-Installed"_s) << kGeneral;
        QTest::addRow("none") << QVariant() << kGeneral;
    }
    void unavailableMessage()
    {
        QFETCH(QVariant, reason);
        QFETCH(QString, sentence);
        // An invalid QVariant stands for a reason that was not sent, which is passed as no value
        // and not as an empty string.
        const std::optional<QString> code = reason.isValid() ? std::optional(reason.toString()) : std::nullopt;
        QCOMPARE(HubWiFiNetworksCard::unavailableMessage(code), sentence);
    }

    void refusal_data()
    {
        QTest::addColumn<QString>("body");
        // Tells a body that could not be read from one that was read but holds none of the three
        // fields; the empty object is of the second kind.
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QVariant>("error");
        QTest::addColumn<QVariant>("detail");
        QTest::addColumn<QVariant>("reason");
        const QVariant none;
        QTest::addRow("all three") << u"{\"error\":\"wifi_unsupported\",\"detail\":\"d\",\"reason\":\"not-installed\"}"_s << true
                                   << QVariant(u"wifi_unsupported"_s) << QVariant(u"d"_s) << QVariant(u"not-installed"_s);
        QTest::addRow("empty object") << u"{}"_s << true << none << none << none;
        QTest::addRow("nulls are absent") << u"{\"error\":null,\"detail\":null}"_s << true << none << none << none;
        // The number under "message" does no harm, because only the three known keys have to be
        // strings.
        QTest::addRow("other keys ignored") << u"{\"error\":\"x\",\"message\":7}"_s << true << QVariant(u"x"_s) << none << none;
        // An empty string is a value and not an absence; failureMessage() words the two
        // differently.
        QTest::addRow("empty detail kept") << u"{\"detail\":\"\"}"_s << true << none << QVariant(u""_s) << none;
        QTest::addRow("error is a number") << u"{\"error\":409}"_s << false << none << none << none;
        // One field of the wrong type makes the whole body unreadable: the good "error" beside it
        // is not kept.
        QTest::addRow("detail is an object") << u"{\"error\":\"x\",\"detail\":{}}"_s << false << none << none << none;
        QTest::addRow("reason is a bool") << u"{\"reason\":true}"_s << false << none << none << none;
        QTest::addRow("plain text") << u"Bad Gateway"_s << false << none << none << none;
        QTest::addRow("array") << u"[\"error\"]"_s << false << none << none << none;
        QTest::addRow("empty body") << QString() << false << none << none << none;
        QTest::addRow("cut short") << u"{\"error\":\"wifi_"_s << false << none << none << none;
    }
    void refusal()
    {
        QFETCH(QString, body);
        QFETCH(bool, readable);
        QFETCH(QVariant, error);
        QFETCH(QVariant, detail);
        QFETCH(QVariant, reason);
        const auto optional = [](const QVariant &v) { return v.isValid() ? std::optional(v.toString()) : std::nullopt; };
        const std::optional<HubRefusal> read = HubWiFiNetworksCard::refusal(body);
        QCOMPARE(read.has_value(), readable);
        // Fields are compared only for a readable body. The extra parentheses keep the commas
        // inside the braces from splitting the macro's arguments.
        if (read)
            QCOMPARE(*read, (HubRefusal{optional(error), optional(detail), optional(reason)}));
    }

    // The rows pin an order: a known error code in the body decides first, whatever the status;
    // then the status has its say; what is left shows the status and the body as they came.
    void failureMessage_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("sentence");
        QTest::addRow("known name") << 409 << u"{\"error\":\"wifi_network_exists\"}"_s
                                    << u"This hub already knows a network called “Attic”. To change its password, remove it "
                                       "and add it again."_s;
        // By its status alone this would read as a matter of roles, as in the "403 without a code"
        // row, so the code must be looked at first.
        QTest::addRow("limit beats 403") << 403 << u"{\"error\":\"wifi_network_limit\"}"_s
                                         << u"This hub already knows as many networks as it keeps. Remove one it no longer "
                                            "needs first."_s;
        QTest::addRow("connected") << 409 << u"{\"error\":\"wifi_network_connected\"}"_s
                                   << u"The hub is connected through “Attic” right now, so it can't forget it — nothing "
                                      "could reach the hub to undo that."_s;
        // A 400 with a detail otherwise shows that detail, here "busy"; the known code wins over
        // it.
        QTest::addRow("pending beats 400") << 400 << u"{\"error\":\"wifi_change_pending\",\"detail\":\"busy\"}"_s
                                           << u"The hub is still applying another change to its networks. Try again in a "
                                              "moment."_s;
        // The reason is worded as by unavailableMessage(), both when it is given and, in the next
        // row, when it is missing.
        QTest::addRow("unsupported, not installed") << 409 << u"{\"error\":\"wifi_unsupported\",\"reason\":\"not-installed\"}"_s
                                                    << kNotInstalled;
        QTest::addRow("unsupported, no reason") << 409 << u"{\"error\":\"wifi_unsupported\"}"_s << kGeneral;
        QTest::addRow("system refused with words") << 502 << u"{\"error\":\"wifi_change_failed\",\"detail\":\"Secrets were required.\"}"_s
                                                   << u"The hub's system refused: Secrets were required."_s;
        // An empty detail still counts as given, so the sentence ends after the colon and its
        // space; only a missing detail gives the shorter sentence of the next row.
        QTest::addRow("system refused, empty words") << 502 << u"{\"error\":\"wifi_change_failed\",\"detail\":\"\"}"_s
                                                     << u"The hub's system refused: "_s;
        QTest::addRow("system refused, no words") << 502 << u"{\"error\":\"wifi_change_failed\"}"_s
                                                  << u"The hub's system refused the change."_s;
        QTest::addRow("not found") << 404 << u"{\"error\":\"not_found\"}"_s << u"The hub doesn't know “Attic” any more."_s;
        // In capitals the code is not recognised, and 409 has no sentence of its own, so the
        // answer is shown as it came.
        QTest::addRow("codes are case-sensitive") << 409 << u"{\"error\":\"WIFI_NETWORK_EXISTS\"}"_s
                                                  << u"The hub answered 409. {\"error\":\"WIFI_NETWORK_EXISTS\"}"_s;
        // For a 400 the hub's own detail is the whole sentence, even though the error code is not
        // one with its own wording.
        QTest::addRow("400 with a detail") << 400 << u"{\"error\":\"invalid_ssid\",\"detail\":\"A name is needed.\"}"_s
                                           << u"A name is needed."_s;
        QTest::addRow("400 without a detail") << 400 << u"{\"error\":\"invalid_body\"}"_s
                                              << u"The hub answered 400. {\"error\":\"invalid_body\"}"_s;
        QTest::addRow("403 without a code") << 403 << u"{\"error\":\"forbidden\"}"_s
                                            << u"This home's roles don't let you change the hub's Wi-Fi networks."_s;
        // The expected text is taken from the client's error itself, so this row checks that a 401
        // is left to that wording, not what the wording is.
        QTest::addRow("401") << 401 << u"{}"_s
                             << HubAPIClient::ClientError::badStatus(401, {}).sentence();
        // The number makes the body unreadable as a refusal, so its detail is not used either and
        // the raw body is shown.
        QTest::addRow("error a number: status decides") << 409 << u"{\"error\":7,\"detail\":\"x\"}"_s
                                                        << u"The hub answered 409. {\"error\":7,\"detail\":\"x\"}"_s;
        QTest::addRow("plain text body") << 500 << u"oops"_s << u"The hub answered 500. oops"_s;
    }
    void failureMessage()
    {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, sentence);
        QCOMPARE(HubWiFiNetworksCard::failureMessage(badStatus(status, body), u"Attic"_s), sentence);
    }

    // Neither failure carries a status or a body to read. Both get the same opening, followed by
    // the error's own sentence, and the network's name is not mentioned.
    void failuresWithoutAnAnswer()
    {
        const HubTransportError refused(HubTransportError::Kind::Refused, QNetworkReply::ConnectionRefusedError, u"Connection refused"_s);
        QCOMPARE(HubWiFiNetworksCard::failureMessage(std::make_exception_ptr(refused), u"Attic"_s),
                 u"Corvel couldn't reach the hub: "_s + refused.sentence());
        QCOMPARE(HubWiFiNetworksCard::failureMessage(std::make_exception_ptr(HubAPIClient::ClientError::invalidResponse()), u"A"_s),
                 u"Corvel couldn't reach the hub: The hub sent an unexpected response."_s);
    }

    // The flag given to the two notices tells a change the hub is still working on (true) from one
    // that is done (false).
    void noticesAndFootnotes()
    {
        QCOMPARE(addedNotice(u"Attic"_s, false), u"Added. The hub joins “Attic” when it's somewhere that network reaches."_s);
        QCOMPARE(addedNotice(u"Attic"_s, true), u"The hub has “Attic” and is still adding it. It shows up here in a moment."_s);
        QCOMPARE(forgottenNotice(u"Attic"_s, false), u"The hub has forgotten “Attic”."_s);
        QCOMPARE(forgottenNotice(u"Attic"_s, true), u"The hub is still forgetting “Attic”."_s);
        QCOMPARE(limitMessage(4), u"This hub keeps 4 networks. Remove one it no longer needs to add another."_s);
        QCOMPARE(nameFootnote(false), u"Exactly as it's written, capitals and all."_s);
        // Only the ending is compared, so words that come before the 2.4 GHz advice are left open
        // here.
        QVERIFY(nameFootnote(true).endsWith(u"This hub joins 2.4 GHz networks only — for an iPhone's hotspot, turn on "
                                            "Maximize Compatibility."_s));
        QCOMPARE(trimmedName(u" \tAttic \n"_s), u"Attic"_s);
    }
};

// Runs with a QCoreApplication only, so these tests need no display.
QTEST_GUILESS_MAIN(TestWiFiRules)
#include "tst_wifirules.moc"
