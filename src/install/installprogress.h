#pragma once

#include <QAbstractListModel>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// One step of an install checklist. Its `id` is the value the installer's STEP
// markers name it by.
struct InstallStep
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString detail READ detailText CONSTANT)
    Q_PROPERTY(State state MEMBER state CONSTANT)

public:
    // Same order and values as the design module's step-row state, so a view can
    // hand the number on unchanged.
    enum State { Pending, Running, Done, Failed };
    Q_ENUM(State)

    QString id;
    QString title;
    std::optional<QString> detail;
    State state = Pending;
    std::optional<QDateTime> startedAt; // when the step last began to run

    QString detailText() const { return detail.value_or(QString()); }

    // What the checklist shows under the title at `now`: the detail, and for a
    // step that has run a whole minute or more, " · N min so far" after it.
    std::optional<QString> caption(const QDateTime &now) const;

    // The seven steps of a hub install, all pending.
    static QList<InstallStep> hubSteps();
    // "installer" (the launch's own download step), then the hub steps.
    static QList<InstallStep> sshSteps();

    friend bool operator==(const InstallStep &, const InstallStep &) = default;
};

// The checklist as a list model: one row per step, rows changed in place.
class InstallStepsModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role { IdRole = Qt::UserRole + 1, TitleRole, DetailRole, StateRole, StartedAtRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<InstallStep> &steps() const { return m_steps; }
    // Replaces the list: rows that keep their place and id change in place; the
    // rest are removed or inserted.
    void setSteps(const QList<InstallStep> &steps);
    // Applies `changed` (same length and ids as the current list) row by row.
    void update(const QList<InstallStep> &changed);

private:
    QList<InstallStep> m_steps;
};

// The lines of an install log as a list model that only ever grows at the end
// (or is emptied whole).
class InstallLogModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role { LineRole = Qt::UserRole + 1 };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QStringList &lines() const { return m_lines; }
    void append(const QStringList &lines);
    void clear();

private:
    QStringList m_lines;
};

// Turns the lines of an install log into a checklist, the log itself, the first
// error, the warnings and a few facts about the machine.
//
// A marker is a whole line that, trimmed of spaces and tabs (not of line breaks),
// reads "@@KIND:value@@" for one of the kinds below, or exactly "@@DONE@@". The
// test is case-sensitive; any other line is plain log text and is kept as it came.
// The owner (an install monitor or the hub updater) feeds each batch of fetched
// lines to ingest(); within a batch every marker takes effect before the plain
// lines reach the log, and the log changes once per batch.
class InstallProgress : public QObject
{
    Q_OBJECT
    Q_PROPERTY(InstallStepsModel *steps READ stepsModel CONSTANT)
    Q_PROPERTY(InstallLogModel *log READ logModel CONSTANT)
    Q_PROPERTY(QString errorText READ errorTextOrEmpty NOTIFY errorTextChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorTextChanged)
    Q_PROPERTY(QStringList warnings READ warnings NOTIFY warningsChanged)
    Q_PROPERTY(QString pairingCode READ pairingCodeText NOTIFY factsChanged)
    Q_PROPERTY(QString board READ boardText NOTIFY factsChanged)
    Q_PROPERTY(QString zigbeeDevice READ zigbeeDeviceText NOTIFY factsChanged)
    Q_PROPERTY(QString radioBudget READ radioBudgetText NOTIFY factsChanged)
    Q_PROPERTY(QString capabilities READ capabilitiesText NOTIFY factsChanged)
    Q_PROPERTY(bool finished READ isFinished NOTIFY finishedChanged)
    Q_PROPERTY(int currentStepNumber READ currentStepNumberOrZero NOTIFY stepsChanged)
    Q_PROPERTY(double fractionDone READ fractionDone NOTIFY stepsChanged)

public:
    enum class LineKind { Step, Error, Warn, Board, Pairing, ZigbeeFound, RadioBudget, Capabilities, Done, Plain };
    Q_ENUM(LineKind)

    struct ParsedLine
    {
        LineKind kind = LineKind::Plain;
        // The marker's value (may be empty), none for DONE, the untrimmed line for plain text.
        std::optional<QString> value;
        friend bool operator==(const ParsedLine &, const ParsedLine &) = default;
    };

    using Clock = std::function<QDateTime()>;

    explicit InstallProgress(QList<InstallStep> steps, QObject *parent = nullptr);

    // The clock that stamps a step's start; the system clock by default.
    void setClock(Clock clock);

    static ParsedLine parseLine(const QString &line);

    // Starts over with `steps`: log, warnings, error and facts emptied.
    void reset(const QList<InstallStep> &steps);
    // A new run of the installer: new steps, error and warnings cleared, the log and
    // the facts of the earlier run kept.
    void restart(const QList<InstallStep> &steps);
    void ingest(const QStringList &lines);

    // Marks every step before `id` done (failed ones stay failed) and `id` running.
    // An id that no step carries changes nothing.
    void advance(const QString &id);
    // Keeps the first error text and marks one step failed.
    void fail(const QString &text);
    // Every step that has not failed is done; finished becomes true.
    void finish();

    const QList<InstallStep> &steps() const { return m_steps.steps(); }
    const QStringList &log() const { return m_log.lines(); }
    const std::optional<QString> &errorText() const { return m_errorText; }
    const QStringList &warnings() const { return m_warnings; }
    const std::optional<QString> &pairingCode() const { return m_pairingCode; }
    const std::optional<QString> &board() const { return m_board; }
    const std::optional<QString> &zigbeeDevice() const { return m_zigbeeDevice; }
    const std::optional<QString> &radioBudget() const { return m_radioBudget; }
    const std::optional<QString> &capabilities() const { return m_capabilities; }
    bool isFinished() const { return m_finished; }

    // The first running step, else the first failed one.
    std::optional<InstallStep> currentStep() const;
    // 1 + the position of the current step.
    std::optional<int> currentStepNumber() const;
    double fractionDone() const;

    InstallStepsModel *stepsModel() { return &m_steps; }
    InstallLogModel *logModel() { return &m_log; }

signals:
    void errorTextChanged();
    void warningsChanged();
    void factsChanged();
    void finishedChanged();
    void stepsChanged();
    // The log grew by `lines` (one signal per batch), or was emptied (no lines).
    void logChanged(const QStringList &lines);

private:
    QString errorTextOrEmpty() const { return m_errorText.value_or(QString()); }
    bool hasError() const { return m_errorText.has_value(); }
    QString pairingCodeText() const { return m_pairingCode.value_or(QString()); }
    QString boardText() const { return m_board.value_or(QString()); }
    QString zigbeeDeviceText() const { return m_zigbeeDevice.value_or(QString()); }
    QString radioBudgetText() const { return m_radioBudget.value_or(QString()); }
    QString capabilitiesText() const { return m_capabilities.value_or(QString()); }
    int currentStepNumberOrZero() const { return currentStepNumber().value_or(0); }

    void replaceSteps(const QList<InstallStep> &steps);
    void applySteps(const QList<InstallStep> &steps);
    void setFact(std::optional<QString> &fact, const QString &value);
    void setFinished(bool finished);
    void setErrorText(std::optional<QString> text);
    void setWarnings(const QStringList &warnings);

    InstallStepsModel m_steps;
    InstallLogModel m_log;
    std::optional<QString> m_errorText;
    QStringList m_warnings;
    std::optional<QString> m_pairingCode;
    std::optional<QString> m_board;
    std::optional<QString> m_zigbeeDevice;
    std::optional<QString> m_radioBudget;
    std::optional<QString> m_capabilities;
    bool m_finished = false;
    Clock m_clock;
};

Q_DECLARE_METATYPE(InstallStep)
