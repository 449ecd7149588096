#pragma once

#include <QQuickItem>
#include <QString>

// The item named `name` under `root` (rows made by a Repeater or a Loader are not QObject
// children of the window, so findChild does not reach them).
inline QQuickItem *itemNamed(QQuickItem *root, const QString &name)
{
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = itemNamed(child, name))
            return found;
    }
    return nullptr;
}
