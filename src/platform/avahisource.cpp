/*
 * Looks up one key among a service's TXT strings by a linear scan that ends at the first match.
 */
#include "platform/avahisource.h"

std::optional<QString> DnsSdResult::txtValue(QByteArrayView key) const
{
    if (!txt)
        return std::nullopt;
    for (const QByteArray &entry : *txt) {
        const qsizetype eq = entry.indexOf('=');
        const QByteArrayView entryKey = eq < 0 ? QByteArrayView(entry) : QByteArrayView(entry).first(eq);
        if (entryKey.compare(key, Qt::CaseInsensitive) != 0)
            continue;
        // Only the first '=' splits: "path=a=b" gives "a=b".
        return eq < 0 ? QString() : QString::fromUtf8(entry.mid(eq + 1));
    }
    return std::nullopt;
}
