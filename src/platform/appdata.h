#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <chrono>

// The app's data folder and the way every file in it is written.
//
// All of Corvel's own files (claimed hubs, known Pis, the app's SSH key, pending
// records) live in one folder, $XDG_DATA_HOME/vantory-corvel. It holds keys and
// host names, so it is private to the user: mode 0700, files 0600.

// The data folder's absolute path, created on demand with mode 0700; a folder
// that already exists is tightened to 0700. Empty when the system names no data
// location or the folder cannot be made: callers then store nothing.
QString corvelDataDir();

// Makes `path` a folder private to the user: parents made as usual, the folder itself created
// with mode 0700 (never readable by others, not even for a moment), an existing one tightened
// to 0700. False when it cannot be made or is not a folder. Safe on any thread. Every private
// folder of the app (the data folder, the journal folder) is made by this.
bool makePrivateFolder(const QString &path);

// Writes `bytes` to `path` whole: readers see the old file or the new one, never
// a part. The new file has mode 0600. False when anything failed; the old file
// is then left as it was.
bool writeFileAtomically(const QString &path, const QByteArray &bytes);

// The record files store moments as seconds (with fraction) since
// 2001-01-01 00:00:00 UTC. Millisecond precision either way. A number that names
// no moment of the years 1 to 9999 (1e300, -1e18, NaN) reads as an invalid
// QDateTime: such a date could not be written back in a form that reads.
double toReferenceSeconds(const QDateTime &moment);
QDateTime fromReferenceSeconds(double seconds);

// Removes what a writer of `path` that was killed in the middle of
// writeFileAtomically left beside it: files named "<name of path>.XXXXXX" (six
// letters or digits). Only those untouched for `minimumAge` go, so a save under way
// in another process is left alone. Returns how many were removed.
int removeAbandonedTemporaries(const QString &path, std::chrono::seconds minimumAge = std::chrono::minutes(1));
