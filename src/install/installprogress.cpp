/*
 * Turns installer output into checklist state that views can bind to. ingest() classifies each
 * line with parseLine() and hands it to advance(), fail(), finish() or a setter, while plain lines
 * are gathered for the log model. Step changes are made on a copy of the list, which applySteps()
 * compares with the current one, so an edit that changes nothing emits nothing. The other setters
 * compare before they emit as well. The two list models announce their own row changes, and
 * InstallProgress adds one coarser signal for its own properties.
 */
#include "install/installprogress.h"

#include "records/text.h"

#include <array>

namespace {

struct MarkerPrefix
{
    InstallProgress::LineKind kind;
    QLatin1String prefix;
};

// Tested in this order; the first prefix that matches with a closing "@@" wins.
constexpr std::array kPrefixes{
    MarkerPrefix{InstallProgress::LineKind::Step, QLatin1String("@@STEP:")},
    MarkerPrefix{InstallProgress::LineKind::Error, QLatin1String("@@ERROR:")},
    MarkerPrefix{InstallProgress::LineKind::Warn, QLatin1String("@@WARN:")},
    MarkerPrefix{InstallProgress::LineKind::Board, QLatin1String("@@BOARD:")},
    MarkerPrefix{InstallProgress::LineKind::Pairing, QLatin1String("@@PAIRING:")},
    MarkerPrefix{InstallProgress::LineKind::ZigbeeFound, QLatin1String("@@ZIGBEE_FOUND:")},
    MarkerPrefix{InstallProgress::LineKind::RadioBudget, QLatin1String("@@RADIO_BUDGET:")},
    MarkerPrefix{InstallProgress::LineKind::Capabilities, QLatin1String("@@CAPABILITIES:")},
};

// Shared by all the prefixes above; parseLine() subtracts its length when it cuts out the value.
const QLatin1String kClose("@@");

// The texts go through fromUtf8, and startedAt stays empty until advance() stamps it.
InstallStep pendingStep(const char *id, const char *title, const char *detail)
{
    return InstallStep{QString::fromUtf8(id), QString::fromUtf8(title), QString::fromUtf8(detail),
                       InstallStep::Pending, std::nullopt};
}

} // namespace

// ---- InstallStep ----

std::optional<QString> InstallStep::caption(const QDateTime &now) const
{
    // A step that has ended keeps its startedAt, so the state has to be tested as well, or a done
    // step would go on counting minutes.
    if (state != Running || !startedAt)
        return detail;
    const qint64 seconds = startedAt->msecsTo(now) / 1000; // cut toward zero
    // 59,999 ms gives 59 seconds and shows the detail alone; 60,000 ms gives 60 and is the first
    // value to show a minute. A start later than `now` gives zero or less and also lands here.
    if (seconds <= 59)
        return detail;
    // Whole minutes only: 150 seconds gives 150 / 60 = 2, shown as "2 min so far".
    const QString minutes = QString::number(seconds / 60) + QStringLiteral(" min so far");
    return detail ? *detail + QStringLiteral(" · ") + minutes : minutes;
}

QList<InstallStep> InstallStep::hubSteps()
{
    // The order matters as much as the ids: advance() finds a step by its id and marks everything
    // above it done.
    return {
        pendingStep("system", "Check the Pi", "the board, its memory, and the packages it needs"),
        pendingStep("runtime", "Node.js 22", "installed if the Pi's own is older"),
        pendingStep("download", "Download the hub", "a prebuilt build for this Pi's processor"),
        pendingStep("zigbee", "Zigbee", "set up now, and again whenever a coordinator is plugged in"),
        pendingStep("start", "Start the services", "the hub and the MQTT broker"),
        pendingStep("autostart", "Start on power-up", "so the hub comes back by itself"),
        pendingStep("health", "Health check", "waiting on port 8420"),
    };
}

QList<InstallStep> InstallStep::sshSteps()
{
    // With "installer" in front, the first "system" marker also marks the download step done.
    QList<InstallStep> steps{pendingStep("installer", "Fetch the installer", "the script that sets the hub up")};
    steps.append(hubSteps());
    return steps;
}

// ---- InstallStepsModel ----

int InstallStepsModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent means a view is asking for the children of a row; a flat list has none.
    return parent.isValid() ? 0 : int(m_steps.size());
}

QVariant InstallStepsModel::data(const QModelIndex &index, int role) const
{
    // Turns away invalid indexes, those of another model and rows past the end, so at() below gets
    // a row that exists.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const InstallStep &step = m_steps.at(index.row());
    switch (role) {
    case IdRole:
        return step.id;
    case Qt::DisplayRole:
    case TitleRole:
        return step.title;
    case DetailRole:
        return step.detailText();
    case StateRole:
        return int(step.state);
    case StartedAtRole:
        // An empty QVariant stands for a step that has not started, rather than an invalid date.
        return step.startedAt ? QVariant(*step.startedAt) : QVariant();
    default:
        return {};
    }
}

QHash<int, QByteArray> InstallStepsModel::roleNames() const
{
    // This replaces the base class's names, so QML delegates reach the data by these names and
    // Qt::DisplayRole has none here.
    return {{IdRole, "stepId"}, {TitleRole, "title"}, {DetailRole, "detail"}, {StateRole, "state"},
            {StartedAtRole, "startedAt"}};
}

// Works in three phases: drop the rows after the common head, update the head, then append the new
// tail. Going from hubSteps() to sshSteps(), the first ids are "system" and "installer", so the
// common head is empty, seven rows are removed and eight inserted.
void InstallStepsModel::setSteps(const QList<InstallStep> &steps)
{
    // Keep the common leading rows whose ids match, so a restart with the same
    // list changes rows in place.
    qsizetype common = 0;
    while (common < m_steps.size() && common < steps.size() && m_steps[common].id == steps[common].id)
        ++common;
    if (common < m_steps.size()) {
        // Qt's row numbers are inclusive at both ends, and the data may change only between the
        // begin and end calls.
        beginRemoveRows({}, int(common), int(m_steps.size() - 1));
        m_steps.resize(common);
        endRemoveRows();
    }
    // The model now holds exactly `common` rows, which is the equal length that update() requires.
    QList<InstallStep> head = steps.first(common);
    update(head);
    if (common < steps.size()) {
        beginInsertRows({}, int(common), int(steps.size() - 1));
        m_steps.append(steps.sliced(common));
        endInsertRows();
    }
}

void InstallStepsModel::update(const QList<InstallStep> &changed)
{
    // Rows are paired by position, so a list of another length would read past its end or leave
    // rows out. The check is gone in builds without Qt's assertions.
    Q_ASSERT(changed.size() == m_steps.size());
    for (qsizetype row = 0; row < m_steps.size(); ++row) {
        // Only rows that differ are announced, which keeps a view from refreshing the whole list
        // for one step.
        if (m_steps[row] == changed[row])
            continue;
        m_steps[row] = changed[row];
        const QModelIndex at = index(int(row));
        // No roles are named, which tells views that any role of the row may have changed.
        emit dataChanged(at, at);
    }
}

// ---- InstallLogModel ----

int InstallLogModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_lines.size());
}

QVariant InstallLogModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (role == Qt::DisplayRole || role == LineRole)
        return m_lines.at(index.row());
    return {};
}

QHash<int, QByteArray> InstallLogModel::roleNames() const
{
    return {{LineRole, "line"}};
}

void InstallLogModel::append(const QStringList &lines)
{
    // An empty batch would announce a range whose last row comes before its first.
    if (lines.isEmpty())
        return;
    // With 10 lines held and 3 arriving, the new rows are 10 to 12.
    beginInsertRows({}, int(m_lines.size()), int(m_lines.size() + lines.size() - 1));
    m_lines.append(lines);
    endInsertRows();
}

void InstallLogModel::clear()
{
    // As in append(), an empty list has no row range to announce: the last row would be -1.
    if (m_lines.isEmpty())
        return;
    beginRemoveRows({}, 0, int(m_lines.size() - 1));
    m_lines.clear();
    endRemoveRows();
}

// ---- InstallProgress ----

InstallProgress::InstallProgress(QList<InstallStep> steps, QObject *parent)
    : QObject(parent)
    , m_clock([] { return QDateTime::currentDateTimeUtc(); })
{
    // Goes straight to the model without stepsChanged, since nothing can be connected to this
    // object yet.
    m_steps.setSteps(steps);
}

// The clock must hold a callable, because advance() calls it without testing it.
void InstallProgress::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

InstallProgress::ParsedLine InstallProgress::parseLine(const QString &line)
{
    // The leading :: is needed because the variable being declared already hides the function of
    // that name. The view points into `line`, so the value is copied into a QString before it is
    // returned.
    const QStringView trimmed = ::trimmed(QStringView(line), TrimSet::Blanks);
    for (const MarkerPrefix &marker : kPrefixes) {
        // The length test ensures that the count given to sliced() cannot be negative. "@@STEP:@@"
        // just meets it, with 9 characters, and yields an empty value.
        if (trimmed.startsWith(marker.prefix) && trimmed.size() >= marker.prefix.size() + kClose.size()
            && trimmed.endsWith(kClose)) {
            // "@@STEP:zigbee@@" has 15 characters: skipping 7 for the prefix and leaving off 2 for
            // the close gives the 6 of "zigbee". Blanks inside the markers stay in the value.
            const QStringView value =
                trimmed.sliced(marker.prefix.size(), trimmed.size() - marker.prefix.size() - kClose.size());
            return {marker.kind, value.toString()};
        }
    }
    if (trimmed == QLatin1String("@@DONE@@"))
        return {LineKind::Done, std::nullopt};
    return {LineKind::Plain, line};
}

void InstallProgress::reset(const QList<InstallStep> &steps)
{
    replaceSteps(steps);
    if (!m_log.lines().isEmpty()) {
        m_log.clear();
        // An empty list tells listeners that the log was emptied, so it is sent only if there was
        // something to empty.
        emit logChanged({});
    }
    setWarnings({});
    setErrorText(std::nullopt);
    // The facts share one signal, so the loop notes whether one of them was set and the signal
    // goes out once, after all are cleared.
    bool factsChanged = false;
    for (std::optional<QString> *fact : {&m_pairingCode, &m_board, &m_zigbeeDevice, &m_radioBudget, &m_capabilities}) {
        factsChanged = factsChanged || fact->has_value();
        fact->reset();
    }
    // `this->` is needed because the local flag hides the signal of the same name.
    if (factsChanged)
        emit this->factsChanged();
    setFinished(false);
}

void InstallProgress::restart(const QList<InstallStep> &steps)
{
    // Unlike the call in reset(), this runs with the old log and facts still in place, so rows
    // with matching ids simply go back to the state in the given list.
    replaceSteps(steps);
    setErrorText(std::nullopt);
    setWarnings({});
    setFinished(false);
}

void InstallProgress::ingest(const QStringList &lines)
{
    // For the batch "a", "@@STEP:system@@", "b", the step starts first and then "a" and "b" reach
    // the log together, so a logChanged listener already sees the new step.
    QStringList plain;
    for (const QString &line : lines) {
        const ParsedLine parsed = parseLine(line);
        const QString value = parsed.value.value_or(QString());
        switch (parsed.kind) {
        case LineKind::Step:
            advance(value);
            break;
        case LineKind::Error:
            fail(value);
            break;
        case LineKind::Warn:
            // The list grows with every marker, so a repeated warning is kept twice and signals
            // each time.
            setWarnings(m_warnings + QStringList{value});
            break;
        case LineKind::Board:
            // For facts the last value wins, and a repeat of the same value is silent.
            setFact(m_board, value);
            break;
        case LineKind::Pairing:
            setFact(m_pairingCode, value);
            break;
        case LineKind::ZigbeeFound:
            setFact(m_zigbeeDevice, value);
            break;
        case LineKind::RadioBudget:
            setFact(m_radioBudget, value);
            break;
        case LineKind::Capabilities:
            setFact(m_capabilities, value);
            break;
        case LineKind::Done:
            finish();
            break;
        case LineKind::Plain:
            plain.append(line);
            break;
        }
    }
    if (!plain.isEmpty()) {
        m_log.append(plain);
        emit logChanged(plain);
    }
}

// If "zigbee" arrives while "system" is running, then "system", "runtime" and "download" become
// done, even those that never had a marker, and "zigbee" starts. Steps after the named one keep
// their state.
void InstallProgress::advance(const QString &id)
{
    QList<InstallStep> steps = m_steps.steps();
    const auto found = std::find_if(steps.begin(), steps.end(), [&id](const InstallStep &s) { return s.id == id; });
    if (found == steps.end())
        return;
    for (auto it = steps.begin(); it != found; ++it) {
        if (it->state != InstallStep::Failed)
            it->state = InstallStep::Done;
    }
    if (found->state != InstallStep::Failed) {
        // A repeated marker for a running step keeps the first start time, so the minutes in
        // caption() do not begin again. A done step that is named again gets a new one.
        if (found->state != InstallStep::Running)
            found->startedAt = m_clock();
        found->state = InstallStep::Running;
    }
    applySteps(steps);
}

void InstallProgress::fail(const QString &text)
{
    // Later errors are often consequences of the first, so they do not replace its text.
    if (!m_errorText)
        setErrorText(text);
    QList<InstallStep> steps = m_steps.steps();
    // Returns an iterator into the local copy, so the chosen step can be changed through it.
    const auto byState = [&steps](InstallStep::State state) {
        return std::find_if(steps.begin(), steps.end(), [state](const InstallStep &s) { return s.state == state; });
    };
    // The running step takes the blame; without one, the choice falls on the step that was due
    // next.
    auto target = byState(InstallStep::Running);
    if (target == steps.end()) {
        const auto lastDone = std::find_if(steps.rbegin(), steps.rend(),
                                           [](const InstallStep &s) { return s.state == InstallStep::Done; });
        // base() points one place after the element found. With "system" and "runtime" done, it is
        // "download" that fails. If the last done step ends the list, base() would be the end,
        // hence the second test.
        if (lastDone != steps.rend() && lastDone != steps.rbegin())
            target = lastDone.base(); // the step right after the last done one
        else
            target = byState(InstallStep::Pending);
    }
    // With no step to mark, as in an empty or wholly done list, only the error text is kept.
    if (target == steps.end())
        return;
    target->state = InstallStep::Failed;
    applySteps(steps);
}

void InstallProgress::finish()
{
    QList<InstallStep> steps = m_steps.steps();
    for (InstallStep &step : steps) {
        if (step.state != InstallStep::Failed)
            step.state = InstallStep::Done;
    }
    // The steps are settled before the finished flag, so a finishedChanged listener reads the
    // final checklist.
    applySteps(steps);
    setFinished(true);
}

std::optional<InstallStep> InstallProgress::currentStep() const
{
    // The states form the outer loop, so a running step wins even when a failed one stands above
    // it.
    for (const InstallStep::State state : {InstallStep::Running, InstallStep::Failed}) {
        for (const InstallStep &step : steps()) {
            if (step.state == state)
                return step;
        }
    }
    return std::nullopt;
}

std::optional<int> InstallProgress::currentStepNumber() const
{
    const std::optional<InstallStep> current = currentStep();
    if (!current)
        return std::nullopt;
    for (qsizetype i = 0; i < steps().size(); ++i) {
        // currentStep() returns a copy, so its place is found again by id. With "zigbee" running
        // in the hub list, the index is 3 and the number 4.
        if (steps()[i].id == current->id)
            return int(i + 1);
    }
    return std::nullopt;
}

double InstallProgress::fractionDone() const
{
    // Avoids dividing zero by zero.
    if (steps().isEmpty())
        return 0.0;
    // A failed step does not count, so a run that ends with one stays below 1. Three done steps
    // out of seven give about 0.43.
    const auto done = std::count_if(steps().begin(), steps().end(),
                                    [](const InstallStep &s) { return s.state == InstallStep::Done; });
    return double(done) / double(steps().size());
}

// For lists whose ids may differ; applySteps() is for edited copies of the current list.
void InstallProgress::replaceSteps(const QList<InstallStep> &steps)
{
    if (steps == m_steps.steps())
        return;
    m_steps.setSteps(steps);
    emit stepsChanged();
}

void InstallProgress::applySteps(const QList<InstallStep> &steps)
{
    // The comparison covers every field, including startedAt, so a repeated STEP marker ends here
    // without a signal.
    if (steps == m_steps.steps())
        return;
    m_steps.update(steps);
    emit stepsChanged();
}

void InstallProgress::setFact(std::optional<QString> &fact, const QString &value)
{
    // An unset fact differs from an empty string, so a marker with an empty value still sets the
    // fact and signals.
    if (fact == value)
        return;
    fact = value;
    emit factsChanged();
}

void InstallProgress::setFinished(bool finished)
{
    if (m_finished == finished)
        return;
    m_finished = finished;
    emit finishedChanged();
}

void InstallProgress::setErrorText(std::optional<QString> text)
{
    // None and an empty text are different here: "@@ERROR:@@" makes hasError() true with no text
    // to show.
    if (m_errorText == text)
        return;
    m_errorText = std::move(text);
    emit errorTextChanged();
}

void InstallProgress::setWarnings(const QStringList &warnings)
{
    if (m_warnings == warnings)
        return;
    m_warnings = warnings;
    emit warningsChanged();
}
