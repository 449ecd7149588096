/*
 * Works out a display name for this computer, with an empty string as the signal to try the next
 * source. A missing bus, an error reply, a timeout or an unset property leaves `pretty` empty, and
 * only then is the file read. The two-argument overload makes the final choice from that result
 * and the host name.
 */
#include "platform/computername.h"

#include "records/text.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QFile>
#include <QSysInfo>

#include <QCoroDBusPendingCall>

QString prettyNameFromMachineInfo(const QByteArray &text)
{
    for (const QByteArray &raw : text.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (!line.startsWith(QLatin1String("PRETTY_HOSTNAME=")))
            continue;
        // 16 is the length of "PRETTY_HOSTNAME=".
        QString value = line.mid(16);
        // The size check keeps a lone quote from counting as both the opening and the closing one.
        // Mismatched quotes stay in the value.
        if (value.size() >= 2 && (value.startsWith(QLatin1Char('"')) || value.startsWith(QLatin1Char('\'')))
            && value.endsWith(value.at(0)))
            value = value.mid(1, value.size() - 2);
        // The first matching line decides, even when its value is empty.
        return value;
    }
    return {};
}

QCoro::Task<QString> thisMacName(std::chrono::milliseconds timeout)
{
    QString pretty;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (bus.isConnected()) {
        QDBusMessage get = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.hostname1"), QStringLiteral("/org/freedesktop/hostname1"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QStringLiteral("org.freedesktop.hostname1") << QStringLiteral("PrettyHostname");
        const QDBusMessage reply = co_await bus.asyncCall(get, int(timeout.count()));
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            pretty = reply.arguments().first().value<QDBusVariant>().variant().toString();
    }
    if (pretty.isEmpty()) {
        QFile info(QStringLiteral("/etc/machine-info"));
        if (info.open(QIODevice::ReadOnly))
            pretty = prettyNameFromMachineInfo(info.read(64 * 1024));
    }
    co_return thisMacName(pretty, QSysInfo::machineHostName());
}
