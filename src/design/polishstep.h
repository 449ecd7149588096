#pragma once

// PolishStep: runs work in its window's polish step, the last moment before the scene of the next
// frame is synchronised. Work asked for between frames (say, following a list's end after its
// model grew) is then done once, in the frame that shows it, rather than at once inside whatever
// changed the model, and never a frame late. An item that is in no window yet keeps the request
// until it is placed in one.

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class PolishStep : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit PolishStep(QQuickItem *parent = nullptr);

    // Asks for one `polishing()` in the coming polish step; more requests before it add nothing.
    Q_INVOKABLE void request();

signals:
    void polishing();

protected:
    void updatePolish() override;
};
