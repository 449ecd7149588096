/*
 * Finds the data folder, writes files into it and converts the timestamps stored there.
 * corvelDataDir() relies on makePrivateFolder() each time it is called, so loosened permissions
 * are corrected on the next call. writeFileAtomically() goes through a temporary file beside the
 * target, and removeAbandonedTemporaries() recognises such files by name and age. Failures come
 * back as false, an empty path or an invalid date.
 */
#include "platform/appdata.h"

#include <cmath>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimeZone>

#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>

namespace {
constexpr QFileDevice::Permissions kPrivateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

QDateTime referenceDate()
{
    return QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
}
} // namespace

bool makePrivateFolder(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QString parent = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(parent))
        return false;
    const QByteArray native = QFile::encodeName(path);
    // The mode is given at creation, and the umask can only take bits away from it. An existing
    // path is no failure yet, since another process may have made the folder first.
    if (::mkdir(native.constData(), 0700) == 0)
        return true;
    if (errno != EEXIST)
        return false;
    struct stat st;
    if (::stat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    if ((st.st_mode & 0777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        return false;
    return true;
}

double toReferenceSeconds(const QDateTime &moment)
{
    // Moments before 2001 come out negative; 1500 ms after the reference is 1.5.
    return static_cast<double>(referenceDate().msecsTo(moment)) / 1000.0;
}

QDateTime fromReferenceSeconds(double seconds)
{
    // Checked before the conversion to whole milliseconds, which would overflow for 1e300.
    constexpr double kSpan = 10000.0 * 366 * 24 * 3600 * 1000; // wider than the years 1 to 9999 either way, in ms
    const double ms = seconds * 1000.0;
    // 1e300 is finite but far beyond the span; 1e308 becomes infinite when multiplied and fails
    // the first test, as NaN does.
    if (!std::isfinite(ms) || std::fabs(ms) > kSpan)
        return {};
    const QDateTime moment = referenceDate().addMSecs(qRound64(ms));
    // The span is only a coarse guard: 3e11 seconds passes it but lands past the year 11000, so
    // the year is checked exactly here.
    if (!moment.isValid() || moment.date().year() < 1 || moment.date().year() > 9999)
        return {};
    return moment;
}

QString corvelDataDir()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        return {};
    const QString dir = base + QStringLiteral("/vantory-corvel");
    if (!makePrivateFolder(dir))
        return {};
    return dir;
}

bool writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Set on the temporary file before it is moved into place, so the content is
    // never readable by others, not even for a moment.
    if (!file.setPermissions(kPrivateFile)) {
        file.cancelWriting();
        return false;
    }
    // A short write counts as failure. Until commit() the target has not been touched.
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

int removeAbandonedTemporaries(const QString &path, std::chrono::seconds minimumAge)
{
    const QFileInfo target(path);
    const QDir folder = target.dir();
    const QRegularExpression temporary(
        QLatin1Char('^') + QRegularExpression::escape(target.fileName()) + QStringLiteral(R"(\.[A-Za-z0-9]{6}$)"));
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-minimumAge.count());
    int removed = 0;
    const QFileInfoList entries = folder.entryInfoList({target.fileName() + QStringLiteral(".??????")},
                                                       QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries) {
        // The glob above is only a first sieve. For "state.json", both "state.json.a1B2c3" and
        // "state.json.v1.bak" fit six wildcards, but the dot in the second fails the expression.
        if (!temporary.match(entry.fileName()).hasMatch() || entry.isSymLink())
            continue;
        if (entry.lastModified().toUTC() > before)
            continue;
        // A file that cannot be removed, or that is already gone, is not counted.
        if (QFile::remove(entry.filePath()))
            ++removed;
    }
    return removed;
}
