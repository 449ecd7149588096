/*
 * Turns one install's progress into texts and list rows for QML. Step changes, clock ticks, a new
 * progress object, activation and a new clock all lead to refresh(), which builds the whole
 * picture afresh, compares it with what is held and signals the differences. The list model shares
 * that approach: setRows() takes a full new list and works out the smallest tail to replace. Order
 * matters in refresh(), because finished steps are found by comparing the new rows with the old
 * ones still in the model.
 */
#include "install/views/installprogressview.h"

#include <algorithm>

int InstallChecklistRows::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant InstallChecklistRows::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const InstallChecklistRow &row = m_rows.at(index.row());
    switch (role) {
    case IdRole:
        return row.id;
    case TitleRole:
        return row.title;
    case DetailRole:
        return row.detail;
    case StateRole:
        // Handed over as a plain int, so QML compares numbers.
        return int(row.state);
    default:
        return {};
    }
}

QHash<int, QByteArray> InstallChecklistRows::roleNames() const
{
    return {{IdRole, "stepId"}, {TitleRole, "stepTitle"}, {DetailRole, "stepDetail"}, {StateRole, "stepState"}};
}

void InstallChecklistRows::setRows(const QList<InstallChecklistRow> &rows)
{
    // Length of the leading run whose ids agree. With old ids a, b, c and new ids a, x, c it is 1:
    // a is updated in place, b and c are removed, then x and c are inserted, although c was in
    // both lists.
    qsizetype same = 0;
    while (same < m_rows.size() && same < rows.size() && m_rows.at(same).id == rows.at(same).id)
        ++same;
    for (qsizetype i = 0; i < same; ++i) {
        if (m_rows.at(i) != rows.at(i)) {
            m_rows[i] = rows.at(i);
            // No roles are named, which tells views that all of them may have changed.
            emit dataChanged(index(int(i)), index(int(i)));
        }
    }
    if (same < m_rows.size()) {
        // The last row is inclusive, hence the minus one. The list may change only between the
        // begin and end calls, or attached views lose track of their rows.
        beginRemoveRows({}, int(same), int(m_rows.size() - 1));
        m_rows.resize(same);
        endRemoveRows();
    }
    if (same < rows.size()) {
        beginInsertRows({}, int(same), int(rows.size() - 1));
        m_rows.append(rows.mid(same));
        endInsertRows();
    }
}

InstallProgressView::InstallProgressView(QObject *parent)
    : QObject(parent), m_clock([] { return QDateTime::currentDateTimeUtc(); }), m_rows(this)
{
    // The timer is a member as well as a child. Members are destroyed before the QObject base
    // deletes its children, so it has left the child list by then.
    m_timer.setParent(this);
    m_timer.setObjectName(QStringLiteral("tick"));
    m_timer.setInterval(kTick);
    connect(&m_timer, &QTimer::timeout, this, &InstallProgressView::refresh);
    // Same as the fallback title in refresh(), so a first refresh without progress signals no
    // change.
    m_title = QStringLiteral("Working");
}

void InstallProgressView::setProgress(InstallProgress *progress)
{
    if (m_progress == progress)
        return;
    // Only this view's own connections are cut; others on the old progress stay.
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_progress = progress;
    // Makes the next refresh a baseline: steps already done in the new progress are not announced,
    // even if their ids match rows of the old one.
    m_rowsOfProgress = false;
    if (progress) {
        m_connections << connect(progress, &InstallProgress::stepsChanged, this, &InstallProgressView::refresh)
                      << connect(progress, &InstallProgress::warningsChanged, this, &InstallProgressView::warningsChanged)
                      << connect(progress, &QObject::destroyed, this, [this] {
                             // The QPointer is already empty here: show nothing from now on.
                             m_connections.clear();
                             emit progressChanged();
                             emit warningsChanged();
                             refresh();
                             updateTimer();
                         });
    }
    emit progressChanged();
    emit warningsChanged();
    refresh();
    updateTimer();
}

void InstallProgressView::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    emit activeChanged();
    // No tick ran while inactive, so the captions may be stale. Published step changes do get
    // through to an inactive view.
    if (active)
        refresh();
    updateTimer();
}

void InstallProgressView::setClock(Clock clock)
{
    // The clock is called at once by refresh(), so it must hold a callable; an empty std::function
    // would throw.
    m_clock = std::move(clock);
    refresh();
}

void InstallProgressView::updateTimer()
{
    // A periodic schedule that starts now: the first refresh already happened.
    if (m_active && m_progress)
        m_timer.start();
    else
        m_timer.stop();
}

QStringList InstallProgressView::warnings() const
{
    return m_progress ? m_progress->warnings() : QStringList();
}

QString InstallProgressView::stepDoneSentence(const QString &title)
{
    return title + QStringLiteral(" — done.");
}

QString InstallProgressView::stepCountText(int number, int total)
{
    return QString::number(number) + QStringLiteral(" of ") + QString::number(total);
}

void InstallProgressView::refresh()
{
    // Read once, so the summary and every row are worded for the same moment.
    const QDateTime now = m_clock();
    QString title = QStringLiteral("Working");
    QString count;
    QString caption;
    double fraction = 0;
    QList<InstallChecklistRow> rows;
    if (m_progress) {
        const QList<InstallStep> &steps = m_progress->steps();
        if (const std::optional<InstallStep> current = m_progress->currentStep()) {
            title = current->title;
            caption = current->caption(now).value_or(QString());
        }
        if (const std::optional<int> number = m_progress->currentStepNumber())
            count = stepCountText(*number, int(steps.size()));
        fraction = m_progress->fractionDone();
        for (const InstallStep &step : steps)
            rows << InstallChecklistRow{step.id, step.title, step.caption(now).value_or(QString()), step.state};
    }
    // Must run before setRows() overwrites the old states. A step is announced only if it was
    // listed before in another state, so one that first appears as done stays silent. Listeners
    // still see the old rows and summary at this point.
    if (m_rowsOfProgress) {
        for (const InstallChecklistRow &row : std::as_const(rows)) {
            const auto before = std::find_if(m_rows.rows().cbegin(), m_rows.rows().cend(),
                                             [&row](const InstallChecklistRow &r) { return r.id == row.id; });
            if (row.state == InstallStep::Done && before != m_rows.rows().cend() && before->state != InstallStep::Done)
                emit announced(stepDoneSentence(row.title));
        }
    }
    m_rowsOfProgress = m_progress != nullptr;
    m_rows.setRows(rows);
    // Four properties share one signal, so a tick that alters none of them causes no bindings to
    // run again.
    if (title != m_title || count != m_stepCount || caption != m_caption || fraction != m_fraction) {
        m_title = title;
        m_stepCount = count;
        m_caption = caption;
        m_fraction = fraction;
        emit summaryChanged();
    }
}
