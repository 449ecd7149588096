#pragma once

// Card boot partitions as folders: the fixtures under tests/provisioning/data/cards
// copied to a scratch folder that stands for the mounted volume, or a folder made
// from a few files.

#include "provisioning/sdcardvolume.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

struct CardFolder
{
    std::unique_ptr<QTemporaryDir> scratch = std::make_unique<QTemporaryDir>();
    QString path; // the "mount point"

    // A folder named `mountName` holding a copy of the fixture `fixture`, or empty.
    static CardFolder fromFixture(const QString &fixture, const QString &mountName = QStringLiteral("bootfs"))
    {
        CardFolder card;
        card.path = card.scratch->path() + QLatin1Char('/') + mountName;
        QDir().mkpath(card.path);
        if (fixture.isEmpty())
            return card;
        const QString source = qEnvironmentVariable("CORVEL_TEST_SOURCE_DIR") + QStringLiteral("/tests/provisioning/data/cards/") + fixture;
        const QStringList names = QDir(source).entryList(QDir::Files | QDir::Hidden);
        if (names.isEmpty())
            qFatal("missing card fixture %s", qPrintable(source));
        for (const QString &name : names)
            QFile::copy(source + QLatin1Char('/') + name, card.path + QLatin1Char('/') + name);
        return card;
    }

    static CardFolder withFiles(const QMap<QString, QByteArray> &files, const QString &mountName = QStringLiteral("bootfs"))
    {
        CardFolder card = fromFixture(QString(), mountName);
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            card.write(it.key(), it.value());
        return card;
    }

    QString file(const QString &name) const { return path + QLatin1Char('/') + name; }

    void write(const QString &name, const QByteArray &bytes) const
    {
        QFile f(file(name));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(f.fileName()));
    }

    QByteArray read(const QString &name) const
    {
        QFile f(file(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    bool has(const QString &name) const { return QFileInfo::exists(file(name)); }

    SDBootVolume volume(const QString &volumeName = QStringLiteral("bootfs"), const QString &device = QStringLiteral("sdb1")) const
    {
        return SDBootVolume::classify(device, QStringLiteral("sdb"), QUrl::fromLocalFile(path), volumeName);
    }
};
