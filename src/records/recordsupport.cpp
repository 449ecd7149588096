/*
 * Cuts text at grapheme boundaries, counting what a reader sees as one character.
 */
#include "records/recordsupport.h"

#include <QTextBoundaryFinder>

namespace records {

QString leadingCharacters(const QString &text, int count)
{
    if (count <= 0)
        return QString();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int taken = 0;
    qsizetype end = 0;
    while (taken < count) {
        const qsizetype next = finder.toNextBoundary();
        // The finder gives -1 past the end, so shorter or empty text comes back whole.
        if (next < 0)
            break;
        end = next;
        ++taken;
    }
    return text.left(end);
}

} // namespace records
