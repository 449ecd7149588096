/*
 * Shows a QML file dialog and lets a coroutine wait for the user's choice. Both public calls go
 * through one routine, which builds a fresh dialog, sets it up for saving or opening, opens it and
 * suspends. The dialog's accepted and rejected signals reach the picker's slots, which pass them
 * on as dialogClosed, and that wakes the waiting coroutine. The picker itself may be destroyed
 * during the wait, so the code after it checks what still exists before touching it.
 */
#include "hubtabs/filepicker.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QStandardPaths>
#include <QUrl>
#include <QWindow>
#include <QtDebug>

#include <QCoroSignal>

using namespace Qt::StringLiterals;

namespace {

// Wakes a coroutine waiting for a dialog.
class DialogWaiter : public QObject
{
    Q_OBJECT
signals:
    void woken();
};

// QtQuick.Dialogs' FileDialog.fileMode values.
constexpr int kOpenFile = 0;
// The value 1 is skipped because it is the mode for opening several files, which the picker does
// not offer.
constexpr int kSaveFile = 2;

} // namespace

DialogFilePicker::DialogFilePicker(QQmlEngine *engine, QObject *parent) : QObject(parent), m_engine(engine) { }

QCoro::Task<std::optional<QString>> DialogFilePicker::chooseSaveFile(QString proposedName)
{
    return choose(true, std::move(proposedName), {});
}

QCoro::Task<std::optional<QString>> DialogFilePicker::chooseOpenFile(QString message)
{
    return choose(false, {}, std::move(message));
}

QCoro::Task<std::optional<QString>> DialogFilePicker::choose(bool save, QString proposedName, QString message)
{
    if (!m_engine)
        co_return std::nullopt;
    QQmlComponent component(m_engine);
    component.setData("import QtQuick.Dialogs\n"
                      "FileDialog { nameFilters: [\"JSON files (*.json)\"]; defaultSuffix: \"json\" }\n",
                      QUrl());
    // Held weakly because the dialog becomes the picker's child and can be deleted with it during
    // the wait.
    QPointer<QObject> dialog = component.create();
    if (!dialog) {
        qWarning().noquote() << "The file dialog could not be made:" << component.errorString();
        co_return std::nullopt;
    }
    dialog->setParent(this);
    // Over the window the user works in.
    if (QWindow *window = QGuiApplication::focusWindow())
        dialog->setProperty("parentWindow", QVariant::fromValue(window));
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString folder = documents.isEmpty() ? QDir::homePath() : documents;
    dialog->setProperty("currentFolder", QUrl::fromLocalFile(folder));
    dialog->setProperty("fileMode", save ? kSaveFile : kOpenFile);
    if (save) {
        dialog->setProperty("title", u"Save the device schema"_s);
        dialog->setProperty("selectedFile", QUrl::fromLocalFile(QDir(folder).filePath(proposedName)));
    } else {
        dialog->setProperty("title", message);
    }
    // The dialog is known here only as a QObject, so its signals are connected by name at run
    // time.
    connect(dialog, SIGNAL(accepted()), this, SLOT(onAccepted()));
    connect(dialog, SIGNAL(rejected()), this, SLOT(onRejected()));
    QPointer<DialogFilePicker> self(this);
    QMetaObject::invokeMethod(dialog, "open");
    if (!dialog->property("visible").toBool()) {
        // No panel could be shown (no native dialog and no fallback): nothing will answer.
        qWarning() << "The file dialog could not be shown.";
        dialog->deleteLater();
        co_return std::nullopt;
    }

    // Waits for this dialog to close, or for the picker (with the card that owns it) to go.
    bool accepted = false;
    bool closed = false;
    DialogWaiter waiter;
    // Every choice made by this picker shares dialogClosed, so a dialog answers only its own
    // waiter. With the waiter as context object the connection ends with this coroutine's locals,
    // which the lambda captures by reference.
    connect(this, &DialogFilePicker::dialogClosed, &waiter, [&](QObject *which, bool ok) {
        if (which != dialog)
            return;
        closed = true;
        accepted = ok;
        emit waiter.woken();
    });
    // Queued: a picker being destroyed wakes the waiter only once it is gone.
    connect(this, &QObject::destroyed, &waiter, &DialogWaiter::woken, Qt::QueuedConnection);
    co_await qCoro(&waiter, &DialogWaiter::woken);
    // A wake caused by the picker's destruction leaves closed false. The guard comes before any
    // use of the dialog, which is then gone as well.
    if (!self || !dialog || !closed)
        co_return std::nullopt;
    const QUrl chosen = dialog->property("selectedFile").toUrl();
    dialog->deleteLater();
    // Callers expect a local path, so a cancelled dialog, a URL of another kind and an empty path
    // all count as no choice.
    if (!accepted || !chosen.isLocalFile() || chosen.toLocalFile().isEmpty())
        co_return std::nullopt;
    co_return chosen.toLocalFile();
}

#include "filepicker.moc"
