/*
 * Turns one line of fault text into a SimFault that applyTo() can hand to the simulator. parse()
 * cuts the text at the first "=", reads the request on the left, then the action and its options
 * on the right, filling one SimScript as it goes. The body of a plain status is built last,
 * because options that come after the action can still change it. The first error ends parsing
 * through refuse(), so a caller gets either a complete fault or none.
 */
#include "simfault.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

// The full length of the "huge" body: 65 * 1024 * 1024 = 68157440 bytes, brackets included.
constexpr qsizetype kHugeBytes = 65 * 1024 * 1024;

// Both bounds are inclusive. Empty text fails in toInt(), so an option written without a value is
// refused like any other non-number.
std::optional<int> number(const QString &text, int minimum, int maximum)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < minimum || value > maximum)
        return std::nullopt;
    return value;
}

// Lets parse() report and leave in one return statement; `problem` may be null when the caller
// doesn't want the sentence.
std::optional<SimFault> refuse(QString *problem, const QString &sentence)
{
    if (problem)
        *problem = sentence;
    return std::nullopt;
}

} // namespace

QString SimFault::syntax()
{
    return QStringLiteral(
        "[METHOD ]PATH=ACTION[,OPTION]...  METHOD: GET (default), POST, PUT, PATCH, DELETE; PATH: exact, "
        "without the query (api/v1/devices; the event stream is api/v1/ws). ACTION: STATUS[:CODE] (an answer with "
        "that status and {\"error\":CODE}), stall, drop, not-http, malformed, empty, huge, slow:MS (the normal answer, "
        "late). OPTION: times=N, delay=MS, permission=KEY, retry-after=S. Example: \"PATCH api/v1/api-keys/k-agent="
        "403:not_your_key,times=1\".");
}

std::optional<SimFault> SimFault::parse(const QString &text, QString *problem)
{
    const QString spec = text.trimmed();
    // Only the first "=" separates request from action. Later ones belong to options:
    // "api/v1/hub=503,times=2" splits into "api/v1/hub" and "503,times=2".
    const qsizetype equals = spec.indexOf(QLatin1Char('='));
    if (equals < 0)
        return refuse(problem, QStringLiteral("A fault needs \"=\" between the request and what happens: ") + SimFault::syntax());

    SimFault fault;
    const QStringList request = spec.left(equals).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString path;
    if (request.size() == 2) {
        fault.method = request.at(0).toUpper().toLatin1();
        path = request.at(1);
    } else if (request.size() == 1) {
        fault.method = "GET";
        path = request.at(0);
    } else {
        return refuse(problem, QStringLiteral("A fault names one request: a method, a space and a path."));
    }
    static const QList<QByteArray> methods{"GET", "POST", "PUT", "PATCH", "DELETE"};
    if (!methods.contains(fault.method))
        return refuse(problem, QStringLiteral("A fault's method is GET, POST, PUT, PATCH or DELETE, not ") + request.at(0) + QLatin1Char('.'));
    // Paths are stored without a leading slash, so "/api/v1/hub" and "api/v1/hub" give the same
    // fault.
    while (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    if (path.isEmpty() || path.contains(QLatin1Char('?')) || path.contains(QLatin1Char('#')))
        return refuse(problem, QStringLiteral("A fault's path is a request path without a query, such as api/v1/devices."));
    fault.path = path;

    const QStringList parts = spec.mid(equals + 1).split(QLatin1Char(','));
    const QString action = parts.first().trimmed();
    SimScript &s = fault.script;
    QString code;
    // The code is optional but can't be empty: "503:busy" gives 503 and "busy", while "503:"
    // matches nothing here and ends as an unknown fault. Three digits alone don't make a valid
    // status: "099" matches and is then refused by the range check.
    static const QRegularExpression statusPattern(QStringLiteral("^(\\d{3})(?::([A-Za-z0-9_.-]+))?$"));
    if (const QRegularExpressionMatch m = statusPattern.match(action); m.hasMatch()) {
        const std::optional<int> status = number(m.captured(1), 100, 599);
        if (!status)
            return refuse(problem, QStringLiteral("A fault's status is from 100 to 599."));
        s.status = *status;
        code = m.captured(2);
    } else if (action == QLatin1String("stall")) {
        s.fault = SimScript::Fault::Stall;
    } else if (action == QLatin1String("drop")) {
        s.fault = SimScript::Fault::Drop;
    } else if (action == QLatin1String("not-http")) {
        s.fault = SimScript::Fault::NotHttp;
    } else if (action == QLatin1String("malformed")) {
        s.body = "{\"devices\":[{\"id\":\"d-lamp\",\"name\":\"Read";
    } else if (action == QLatin1String("empty")) {
        // A status without a body looks the same at this point, so the body step at the end checks
        // the action's text to keep this one empty.
        s.body.clear();
    } else if (action == QLatin1String("huge")) {
        // Spaces between the two brackets make this a well-formed empty JSON array, so a client
        // meets its size and not a syntax error.
        s.body = QByteArray(kHugeBytes, ' ');
        s.body[0] = '[';
        s.body[kHugeBytes - 1] = ']';
    } else if (action.startsWith(QLatin1String("slow:"))) {
        const std::optional<int> ms = number(action.mid(5), 0, 3600 * 1000);
        if (!ms)
            return refuse(problem, QStringLiteral("slow: takes a number of milliseconds."));
        // Any value other than None also keeps the body step at the end away from this script.
        s.fault = SimScript::Fault::Pass;
        s.delayMs = *ms;
    } else {
        return refuse(problem, QStringLiteral("Unknown fault \"") + action + QStringLiteral("\": ") + SimFault::syntax());
    }

    QString permission;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString option = parts.at(i).trimmed();
        // Without "=" the position is -1, and left(-1) returns the whole option, so a bare "times"
        // is still recognised by name and then refused for its empty value.
        const qsizetype at = option.indexOf(QLatin1Char('='));
        const QString name = option.left(at);
        const QString value = at < 0 ? QString() : option.mid(at + 1);
        if (name == QLatin1String("times")) {
            const std::optional<int> n = number(value, 1, 1000000);
            if (!n)
                return refuse(problem, QStringLiteral("times= takes a whole number of at least 1."));
            s.times = *n;
        } else if (name == QLatin1String("delay")) {
            const std::optional<int> ms = number(value, 0, 3600 * 1000);
            if (!ms)
                return refuse(problem, QStringLiteral("delay= takes a number of milliseconds."));
            // Delays add up, so "slow:500,delay=200" waits 700 ms.
            s.delayMs += *ms;
        } else if (name == QLatin1String("permission") && !value.isEmpty()) {
            permission = value;
        } else if (name == QLatin1String("retry-after") && number(value, 0, 86400)) {
            s.headers.append(qMakePair(QByteArray("Retry-After"), value.toLatin1()));
        } else {
            return refuse(problem, QStringLiteral("Unknown fault option \"") + option + QStringLiteral("\": ") + SimFault::syntax());
        }
    }

    // Reached by plain statuses; the other actions have set a fault or a body, or are "empty". The
    // code and permission are used in the refusal body alone:
    // "403:forbidden,permission=member.remove" gives an object with "error" and "permission",
    // while "200:busy" gives just {}.
    if (s.fault == SimScript::Fault::None && s.body.isEmpty() && action != QLatin1String("empty")) {
        // A status: the hub's refusal body, or an empty object for a success.
        if (s.status >= 200 && s.status < 300) {
            if (s.status != 204)
                s.body = "{}";
        } else {
            QJsonObject body{{QStringLiteral("error"), code.isEmpty() ? QStringLiteral("simulated_fault") : code}};
            if (!permission.isEmpty())
                body.insert(QStringLiteral("permission"), permission);
            s.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
        }
    }
    return fault;
}
