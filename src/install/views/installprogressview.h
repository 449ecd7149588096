#pragma once

#include "install/installprogress.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QtQml/qqml.h>

#include <chrono>
#include <functional>

// One row of the install checklist as drawn: the step's state, title and the
// caption of the moment (its detail, with " · N min so far" once it has run a
// minute).
struct InstallChecklistRow
{
    QString id;
    QString title;
    QString detail;
    InstallStep::State state = InstallStep::Pending;
    friend bool operator==(const InstallChecklistRow &, const InstallChecklistRow &) = default;
};

// The checklist rows as a list model, changed row by row.
class InstallChecklistRows : public QAbstractListModel
{
    Q_OBJECT
    QML_ANONYMOUS

public:
    enum Role { IdRole = Qt::UserRole + 1, TitleRole, DetailRole, StateRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<InstallChecklistRow> &rows() const { return m_rows; }
    // Rows that keep their place and id change in place; the rest are removed or inserted.
    void setRows(const QList<InstallChecklistRow> &rows);

private:
    QList<InstallChecklistRow> m_rows;
};

// What the install progress views show of one InstallProgress: the summary's
// title, step count, caption and bar, and the checklist's rows. Words and times
// are worked out here; the QML views only lay them out.
//
// The captions depend on the clock (a running step's minutes), so while `active`
// the view refreshes them once a second on its own, without any change in the
// model; every change the model publishes refreshes everything at once.
//
// A step that gets done is told to a screen reader (`announced`); the steps done
// before the view saw the progress are not.
class InstallProgressView : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(InstallProgress *progress READ progress WRITE setProgress NOTIFY progressChanged)
    Q_PROPERTY(bool active READ isActive WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(QString title READ title NOTIFY summaryChanged)
    Q_PROPERTY(QString stepCount READ stepCount NOTIFY summaryChanged)
    Q_PROPERTY(QString caption READ caption NOTIFY summaryChanged)
    Q_PROPERTY(double fraction READ fraction NOTIFY summaryChanged)
    Q_PROPERTY(InstallChecklistRows *rows READ rows CONSTANT)
    Q_PROPERTY(QStringList warnings READ warnings NOTIFY warningsChanged)

public:
    using Clock = std::function<QDateTime()>;
    static constexpr std::chrono::milliseconds kTick{1000};

    explicit InstallProgressView(QObject *parent = nullptr);

    InstallProgress *progress() const { return m_progress; }
    void setProgress(InstallProgress *progress);
    bool isActive() const { return m_active; }
    void setActive(bool active);

    // The clock the captions are worked out at; the system clock by default.
    void setClock(Clock clock);

    QString title() const { return m_title; }
    QString stepCount() const { return m_stepCount; }
    QString caption() const { return m_caption; }
    double fraction() const { return m_fraction; }
    InstallChecklistRows *rows() { return &m_rows; }
    QStringList warnings() const;

    // Works everything out again at the clock's time; the one-second tick calls it.
    Q_INVOKABLE void refresh();

    // "3 of 8".
    static QString stepCountText(int number, int total);
    // What a screen reader is told when a step is done.
    static QString stepDoneSentence(const QString &title);

signals:
    void progressChanged();
    void activeChanged();
    void summaryChanged();
    void warningsChanged();
    // A sentence for a screen reader to say now.
    void announced(const QString &sentence);

private:
    void updateTimer();

    QPointer<InstallProgress> m_progress;
    bool m_active = true;
    Clock m_clock;
    QTimer m_timer;
    QString m_title;
    QString m_stepCount;
    QString m_caption;
    double m_fraction = 0;
    InstallChecklistRows m_rows;
    bool m_rowsOfProgress = false; // m_rows show the steps of m_progress
    QList<QMetaObject::Connection> m_connections;
};

// The fixed texts of the install views.
class InstallViewTexts : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString errorHeading READ errorHeading CONSTANT)

public:
    using QObject::QObject;
    static QString errorHeading() { return QStringLiteral("Something went wrong"); }
};

// Lets QML name the model the views observe.
struct InstallProgressForeign
{
    Q_GADGET
    QML_FOREIGN(InstallProgress)
    QML_NAMED_ELEMENT(InstallProgress)
    QML_UNCREATABLE("An install's progress comes from the job that runs it.")
};

// Lets qmllint of Qt 6.4 see the base type of the list model.
struct QAbstractItemModelForeignForInstall
{
    Q_GADGET
    QML_FOREIGN(QAbstractItemModel)
    QML_ANONYMOUS
};
