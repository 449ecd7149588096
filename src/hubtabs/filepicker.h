#pragma once

// The save and open panels of the devices tab, behind one small interface so that the tab's
// tests script the user's choice. The real one is the desktop's own file dialog (QtQuick.Dialogs:
// native, so through the XDG desktop portal where the desktop has one), limited to JSON files.

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <optional>

class QQmlEngine;

class FilePicker
{
public:
    virtual ~FilePicker() = default;
    // A local path to write to, the panel proposing `proposedName`; none when the user cancels.
    virtual QCoro::Task<std::optional<QString>> chooseSaveFile(QString proposedName) = 0;
    // One local JSON file to read, the panel showing `message`; none when the user cancels.
    virtual QCoro::Task<std::optional<QString>> chooseOpenFile(QString message) = 0;
};

// The desktop's file dialog, made in `engine` (which must outlive the picker) for each choice.
class DialogFilePicker : public QObject, public FilePicker
{
    Q_OBJECT
public:
    explicit DialogFilePicker(QQmlEngine *engine, QObject *parent = nullptr);

    QCoro::Task<std::optional<QString>> chooseSaveFile(QString proposedName) override;
    QCoro::Task<std::optional<QString>> chooseOpenFile(QString message) override;

signals:
    // The dialog of a choice closed (accepted or not); for the choice waiting on it.
    void dialogClosed(QObject *dialog, bool accepted);

private slots:
    void onAccepted() { emit dialogClosed(sender(), true); }
    void onRejected() { emit dialogClosed(sender(), false); }

private:
    QCoro::Task<std::optional<QString>> choose(bool save, QString proposedName, QString message);
    QPointer<QQmlEngine> m_engine;
};
