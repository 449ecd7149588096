#pragma once

// Card boot partitions as folders: the fixtures under tests/provisioning/data/cards
// copied to a scratch folder that stands for the mounted volume, or a folder made
// from a few files.

#include "provisioning/sdcardvolume.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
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

// The card tools the tests run: mkfs.vfat, mcopy, mdir, fsck.vfat, wpa_passphrase, mount.
namespace cardtools {

struct Run
{
    int status = -1; // -1 when the program did not run or did not exit normally
    QByteArray out;  // standard output and error, merged
};

inline Run run(const QString &program, const QStringList &arguments, const QByteArray &input = {})
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    if (!p.waitForStarted())
        return {-1, program.toUtf8() + " is missing: run scripts/install-deps.sh"};
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAll()};
}

// The WPA key wpa_passphrase derives (64 hex digits), or its output when it derives none.
inline QByteArray wpaPassphraseKey(const QString &ssid, const QString &passphrase)
{
    const Run r = run(QStringLiteral("/usr/bin/wpa_passphrase"), {ssid, passphrase});
    static const QRegularExpression line(QStringLiteral("\\n\\tpsk=([0-9a-f]{64})\\n"));
    const auto match = line.match(QString::fromUtf8(r.out));
    return match.hasMatch() ? match.captured(1).toLatin1() : r.out;
}

// Copies every file of `folder` to the top of the FAT image `image`, replacing what is there.
inline Run copyIntoImage(const QString &folder, const QString &image)
{
    QStringList arguments{QStringLiteral("-o"), QStringLiteral("-i"), image};
    for (const QString &name : QDir(folder).entryList(QDir::Files))
        arguments << folder + QLatin1Char('/') + name;
    arguments << QStringLiteral("::/");
    return run(QStringLiteral("/usr/bin/mcopy"), arguments);
}

// A fresh 8 MiB FAT image labelled BOOTFS holding the files of `folder`.
inline Run makeImage(const QString &folder, const QString &image)
{
    const Run made = run(QStringLiteral("/usr/sbin/mkfs.vfat"),
                         {QStringLiteral("-C"), QStringLiteral("-n"), QStringLiteral("BOOTFS"), image, QStringLiteral("8192")});
    return made.status == 0 ? copyIntoImage(folder, image) : made;
}

} // namespace cardtools
