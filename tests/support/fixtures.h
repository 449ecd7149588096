#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// Reads a fixture file from tests/<area>/data/ (or any path under the source tree).
inline QByteArray readFixture(const QString &relativePath)
{
    const QString root = qEnvironmentVariable("CORVEL_TEST_SOURCE_DIR");
    QFile f(root + QStringLiteral("/") + relativePath);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(f.fileName()));
    return f.readAll();
}
