/*
 * Builds the description of a mounted partition from the files at its top, and hashes such
 * descriptions. classify() copies what the caller knows, then reads the folder once; the result is
 * a snapshot that does not follow later changes on the card. A missing or unreadable file is no
 * error here, it only leaves the matching field unset or false.
 */
#include "provisioning/sdcardvolume.h"

#include "provisioning/sdcardtext.h"
#include "records/text.h"

#include <QHashFunctions>

namespace {

// The number right after the last "stage" of a line: "stage2" or "… stage4 …".
std::optional<qint64> stageOf(const QString &line)
{
    const qsizetype at = line.lastIndexOf(QLatin1String("stage"));
    if (at < 0)
        return std::nullopt;
    qsizetype end = at + 5;
    while (end < line.size() && line.at(end).isNumber())
        ++end;
    // "stage" without a number behind it gives none; a number too large for 64 bits does too,
    // through `ok` below.
    if (end == at + 5)
        return std::nullopt;
    bool ok = false;
    const qint64 stage = line.mid(at + 5, end - at - 5).toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(stage) : std::nullopt;
}

} // namespace

SDBootVolume SDBootVolume::classify(const QString &bsdName, const QString &wholeDiskBSDName, const QUrl &url,
                                    const QString &volumeName, const std::optional<QString> &volumeUUID)
{
    SDBootVolume volume;
    volume.bsdName = bsdName;
    volume.wholeDiskBSDName = wholeDiskBSDName;
    volume.url = url;
    volume.volumeName = volumeName;
    volume.volumeUUID = volumeUUID;
    const QString folder = url.toLocalFile();
    volume.isRaspberryPiBoot = SDCardText::exists(folder, QStringLiteral("cmdline.txt"))
        && SDCardText::exists(folder, QStringLiteral("config.txt"));

    QStringList lines;
    const QStringList raw = SDCardText::lines(SDCardText::readFile(folder + QStringLiteral("/issue.txt")).value_or(QString()));
    for (const QString &line : raw)
        lines.append(trimmed(line, TrimSet::Blanks));
    if (!lines.isEmpty())
        volume.imageDescription = lines.first();
    // Starts at the second line because the first is the description. The first line that yields a
    // number ends the search, so "stage2" followed by "stage4" on a later line gives 2.
    for (qsizetype i = 1; i < lines.size() && !volume.imagePiGenStage; ++i)
        volume.imagePiGenStage = stageOf(lines.at(i));
    return volume;
}

size_t qHash(const SDBootVolume &volume, size_t seed)
{
    return qHashMulti(seed, volume.bsdName, volume.wholeDiskBSDName, volume.url, volume.volumeName,
                      volume.isRaspberryPiBoot, volume.imageDescription.value_or(QString()),
                      volume.imageDescription.has_value(), volume.imagePiGenStage.value_or(-1),
                      volume.imagePiGenStage.has_value(), volume.volumeUUID.value_or(QString()));
}
