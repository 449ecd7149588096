#include "connection/mqttjournal.h"

#include "platform/appdata.h"
#include "records/text.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QSemaphore>
#include <QStandardPaths>
#include <QTextBoundaryFinder>
#include <QThread>

#include <QCoroSignal>

#include <atomic>
#include <cerrno>
#include <cstdio>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <fcntl.h>
#include <time.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

Q_LOGGING_CATEGORY(lcJournal, "corvel.journal")

// How much of a journal is read at a time by the steps that walk it.
constexpr qint64 readChunk = 256 * 1024;
// The longest rest of a journal that a restore copies before it hands back its frames.
constexpr qint64 quickDropBytes = 1024 * 1024;

// The one serial work queue: a thread with its own event loop, made on first use and stopped,
// after the work already queued, when the application object goes away.
class JournalQueue
{
public:
    static JournalQueue &instance()
    {
        static JournalQueue *queue = new JournalQueue;
        return *queue;
    }

    void post(std::function<void()> work)
    {
        QMetaObject::invokeMethod(m_context, std::move(work), Qt::QueuedConnection);
    }

    qint64 cpuNs() const
    {
        timespec ts{};
        if (clock_gettime(m_cpuClock, &ts) != 0)
            return 0;
        return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    }

    void waitForIdle()
    {
        if (!m_thread->isRunning())
            return;
        QSemaphore done;
        post([&done] { done.release(); });
        done.acquire();
    }

private:
    JournalQueue()
    {
        // Compiles the shared time reader once here, before two threads can race to do it.
        (void)parseHubTimestamp(u"2000-01-01T00:00:00Z"_s);
        m_thread = new QThread;
        m_thread->setObjectName(u"com.morvath.vantory-corvel.mqtt-journal"_s);
        m_context = new QObject;
        m_context->moveToThread(m_thread);
        m_thread->start();
        QSemaphore started;
        post([this, &started] {
            pthread_getcpuclockid(pthread_self(), &m_cpuClock);
            // The worker's short pauses between pieces of work (Pacer) end on time, not up to
            // the default 50 µs late.
            prctl(PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL);
            started.release();
        });
        started.acquire();
        qAddPostRoutine(&JournalQueue::shutdown);
    }

    static void shutdown()
    {
        JournalQueue &q = instance();
        if (!q.m_thread->isRunning())
            return;
        QThread *thread = q.m_thread;
        q.post([thread] { thread->quit(); });
        thread->wait();
    }

    QThread *m_thread = nullptr;
    QObject *m_context = nullptr;
    clockid_t m_cpuClock{};
};

std::atomic<qint64> longestCallNs{0};
std::atomic<qint64> longestCallCpuNs{0};
std::atomic<qint64> callCount{0};

qint64 threadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void raiseTo(std::atomic<qint64> &longest, qint64 value)
{
    qint64 current = longest.load();
    while (value > current && !longest.compare_exchange_weak(current, value)) { }
}

// Measures the time an operation keeps its caller (the main thread) busy, on the wall clock
// and in the thread's own CPU time (which leaves out time the system gave to other threads).
class CallerTimer
{
public:
    CallerTimer() : m_cpu0(threadCpuNs()) { m_timer.start(); }
    ~CallerTimer()
    {
        ++callCount;
        raiseTo(longestCallNs, m_timer.nsecsElapsed());
        raiseTo(longestCallCpuNs, threadCpuNs() - m_cpu0);
    }

private:
    QElapsedTimer m_timer;
    qint64 m_cpu0;
};

// Tells a waiting restore on the main thread that the worker is done.
class RestoreSignal : public QObject
{
    Q_OBJECT
signals:
    void finished();
};

bool writeAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

// Replaces the file with its bytes from `from` up to `to` (-1: its end) through a temporary file beside it, so
// that a crash in the middle of a cut leaves the old journal, not half of one. The kernel copies
// the bytes, so nothing of the file is held in memory.
void replaceWithTail(const QString &path, qint64 from, qint64 to)
{
    const QByteArray source = QFile::encodeName(path);
    // Open for writing too, so that the old journal can be emptied in pieces once it is replaced.
    int in = ::open(source.constData(), O_RDWR | O_CLOEXEC);
    if (in < 0)
        in = ::open(source.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return;
    const QString temporary = path + MqttJournal::detail::cutSuffix;
    const QByteArray native = QFile::encodeName(temporary);
    const int out = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0) {
        ::close(in);
        return;
    }
    bool copied = true;
    loff_t offset = from;
    bool kernelCopy = true;
    // Copied a piece at a time, so that the worker can step aside between pieces.
    constexpr qint64 piece = 128 * 1024;
    MqttJournal::detail::Pacer pacer;
    while (to < 0 || offset < to) {
        pacer.step();
        const size_t want = size_t(to < 0 ? piece : std::min<qint64>(to - offset, piece));
        ssize_t n = -1;
        if (kernelCopy) {
            n = ::copy_file_range(in, &offset, out, nullptr, want, 0);
            if (n < 0 && (errno == ENOSYS || errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP)) {
                kernelCopy = false;
                continue;
            }
        } else {
            char block[64 * 1024];
            n = ::pread(in, block, std::min(want, sizeof block), offset);
            if (n > 0 && !writeAll(out, block, n))
                n = -1;
            if (n > 0)
                offset += n;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 && to < 0)
            break; // the end of the file
        if (n <= 0) {
            copied = false; // an error, or the file shrank under us
            break;
        }
    }
    const bool closed = ::close(out) == 0;
    if (!copied || !closed || ::rename(native.constData(), source.constData()) != 0) {
        ::unlink(native.constData());
        ::close(in);
        return;
    }
    // The old journal is gone from the folder but still open here, so the rename did not free
    // its blocks in one go (20 MiB took milliseconds of kernel time); they are freed a piece at
    // a time, and the closing frees what is left.
    struct stat st;
    if (::fstat(in, &st) == 0) {
        for (qint64 size = st.st_size - piece; size > 0; size -= piece) {
            pacer.step();
            if (::ftruncate(in, size) != 0)
                break;
        }
    }
    ::close(in);
}

QDateTime cutoffNow()
{
    return QDateTime::currentDateTimeUtc().addSecs(-MqttJournal::ageLimitSeconds);
}

// Makes the journal folder and its parent private (0700), the parents above them as usual.
// Empty when there is no folder or it cannot be made.
QString readyFolder(const QString &folder)
{
    if (folder.isEmpty())
        return {};
    if (!makePrivateFolder(QFileInfo(folder).absolutePath()) || !makePrivateFolder(folder))
        return {};
    return folder;
}

QString pathIn(const QString &folder, const QString &hubID)
{
    const QString ready = readyFolder(folder);
    if (ready.isEmpty())
        return {};
    return ready + QLatin1Char('/') + MqttJournal::fileName(hubID);
}

bool isKeptCodePoint(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        return QChar::isLetterOrNumber(c) || c == 0x200C || c == 0x200D;
    }
}

} // namespace

MqttJournal::MqttJournal()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!data.isEmpty())
        m_folder = data + u"/vantory-corvel/mqtt"_s;
}

MqttJournal::MqttJournal(QString folder) : m_folder(std::move(folder)) { }

QString MqttJournal::directory() const
{
    return readyFolder(m_folder);
}

QString MqttJournal::filePath(const QString &hubID) const
{
    return pathIn(m_folder, hubID);
}

QString MqttJournal::fileName(const QString &hubID)
{
    QString name;
    name.reserve(hubID.size() + 6);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, hubID);
    qsizetype start = 0;
    while (start < hubID.size()) {
        qsizetype end = finder.toNextBoundary();
        if (end <= start)
            end = hubID.size();
        const QStringView cluster = QStringView(hubID).mid(start, end - start);
        const auto codePoints = cluster.toUcs4();
        // A character is kept when it starts with a letter or number. Every code point of a kept
        // character must also be a letter, number or combining mark, so that no cluster (a
        // prepended mark before "/", say) can carry a separator into the name.
        bool keep = !codePoints.isEmpty() && QChar::isLetterOrNumber(codePoints.first());
        for (char32_t c : codePoints)
            keep = keep && isKeptCodePoint(c);
        if (keep)
            name += cluster;
        else
            name += QLatin1Char('-');
        start = end;
    }
    return name + u".jsonl"_s;
}

void MqttJournal::detail::writeLines(const QString &path, const QByteArray &text)
{
    // Append-or-create (open for reading too, to look at the last byte): an existing journal that
    // fails to open for any reason is left alone and this write is skipped, never replaced by the
    // new lines.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int error = errno;
        qCDebug(lcJournal) << "cannot open a journal for appending:" << strerror(error);
        return;
    }
    // A journal whose last byte is not a line break lost the end of its last line (the app died
    // in the middle of an append). Starting the new lines on a line of their own keeps them
    // readable; only the torn fragment stays unreadable, and restores skip it.
    struct stat st;
    char last = '\n';
    if (::fstat(fd, &st) == 0 && st.st_size > 0 && ::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n')
        writeAll(fd, "\n", 1);
    // Written a piece at a time, so that the worker can step aside between pieces.
    constexpr qint64 piece = 128 * 1024;
    Pacer pacer;
    for (qint64 at = 0; at < text.size(); at += piece) {
        pacer.step();
        if (!writeAll(fd, text.constData() + at, std::min(piece, text.size() - at)))
            break;
    }
    ::close(fd);
}

void MqttJournal::detail::capSize(const QString &path)
{
    QFile f(path);
    const qint64 size = f.size();
    if (size <= sizeLimit)
        return;
    // Only the window that can survive is looked at, the newest sizeKept bytes, and only up to
    // its first "\n"; the kernel copies the rest.
    if (!f.open(QIODevice::ReadOnly) || !f.seek(size - sizeKept))
        return;
    // Lines are short, so the first "\n" is looked for in small reads.
    constexpr qint64 windowChunk = 16 * 1024;
    qint64 offset = size - sizeKept;
    while (offset < size) {
        const QByteArray block = f.read(std::min(windowChunk, size - offset));
        if (block.isEmpty())
            return; // the window cannot be read whole: leave the file as it is
        const qsizetype newline = block.indexOf('\n');
        if (newline >= 0) {
            f.close();
            replaceWithTail(path, offset + newline + 1, size);
            return;
        }
        offset += block.size();
    }
}

QByteArray MqttJournal::detail::firstLine(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray head = f.read(firstLineRead);
    const qsizetype newline = head.indexOf('\n');
    return newline < 0 ? head : head.left(newline);
}

bool MqttJournal::detail::isStale(const QByteArray &line, const QDateTime &cutoff)
{
    return StaleCheck(cutoff)(line);
}

MqttJournal::detail::StaleCheck::StaleCheck(const QDateTime &cutoff)
    : m_cutoff(cutoff)
{
    // Written by hand: the first use of a formatted date in a process loads locale data.
    const QDateTime utc = cutoff.toUTC();
    const QDate d = utc.date();
    const QTime t = utc.time();
    if (d.year() >= 1 && d.year() <= 9999) {
        char text[32];
        std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", d.year(), d.month(), d.day(), t.hour(), t.minute(),
                      t.second());
        m_cutoffSecond = QByteArray(text);
    }
}

namespace {

// Whether the text holds "at" in quotes or a \u escape (which could spell a name "at"). The age
// check runs this over every stale line at the front of a journal, so it looks at 16 bytes at a
// time where it can.
bool mayNameAnotherAt(QByteArrayView text)
{
    const char *p = text.data();
    const qsizetype n = text.size();
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i a = _mm_set1_epi8('a');
    const __m128i t = _mm_set1_epi8('t');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i u = _mm_set1_epi8('u');
    for (; i + 19 <= n; i += 16) {
        const auto at = [p, i](int k) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i + k)); };
        const __m128i name = _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(at(0), quote), _mm_cmpeq_epi8(at(1), a)),
                                           _mm_and_si128(_mm_cmpeq_epi8(at(2), t), _mm_cmpeq_epi8(at(3), quote)));
        const __m128i escape = _mm_and_si128(_mm_cmpeq_epi8(at(0), backslash), _mm_cmpeq_epi8(at(1), u));
        if (_mm_movemask_epi8(_mm_or_si128(name, escape)))
            return true;
    }
#endif
    for (; i < n; ++i) {
        if (p[i] == '\\' && i + 1 < n && p[i + 1] == 'u')
            return true;
        if (p[i] == '"' && i + 3 < n && p[i + 1] == 'a' && p[i + 2] == 't' && p[i + 3] == '"')
            return true;
    }
    return false;
}

} // namespace

bool MqttJournal::detail::StaleCheck::surelyOld(QByteArrayView line) const
{
    // The journal's own lines start {"seq":N,"at":"<UTC time>", so for them the age can be read
    // without parsing the line. Only a verdict "older than the cutoff" is taken from here, and
    // only when it cannot differ from the full rule: when the line is a JSON object at all, that
    // "at" is its only member of that name (no second "at" and no \u escape that could spell
    // one), and a time of this exact shape whose second comes before the cutoff's is either
    // unreadable or earlier, stale either way. A line that is not JSON is stale anyway.
    static constexpr QByteArrayView seqKey("{\"seq\":");
    static constexpr QByteArrayView atKey(",\"at\":\"");
    if (!line.startsWith(seqKey) || m_cutoffSecond.size() != 19)
        return false;
    qsizetype i = seqKey.size();
    if (i < line.size() && line[i] == '-')
        ++i;
    const qsizetype digitsStart = i;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9')
        ++i;
    if (i == digitsStart || !line.sliced(i).startsWith(atKey))
        return false;
    i += atKey.size();
    static constexpr char shape[] = "dddd-dd-ddTdd:dd:dd";
    if (line.size() - i < 21)
        return false;
    for (int k = 0; k < 19; ++k) {
        const char c = line[i + k];
        if (shape[k] == 'd' ? (c < '0' || c > '9') : c != shape[k])
            return false;
    }
    const QByteArrayView second = line.sliced(i, 19);
    qsizetype j = i + 19;
    if (line[j] == '.') {
        const qsizetype fraction = ++j;
        while (j < line.size() && line[j] >= '0' && line[j] <= '9')
            ++j;
        if (j == fraction || j - fraction > 9)
            return false;
    }
    if (line.size() - j < 2 || line[j] != 'Z' || line[j + 1] != '"')
        return false;
    if (mayNameAnotherAt(line.sliced(j + 2)))
        return false;
    return second.compare(QByteArrayView(m_cutoffSecond)) < 0;
}

bool MqttJournal::detail::StaleCheck::operator()(QByteArrayView line) const
{
    if (line.isEmpty() || surelyOld(line))
        return true;
    QCborValue value;
    try {
        value = json::parse(line.toByteArray());
    } catch (const json::DecodeError &) {
        return true;
    }
    if (!value.isMap())
        return true;
    const QCborValue at = value.toMap().value("at"_L1);
    if (!at.isString())
        return true;
    const auto time = parseHubTimestamp(at.toString());
    return !time || *time < m_cutoff;
}

qint64 MqttJournal::detail::freshStart(const QDateTime &cutoff, const QString &path)
{
    if (!isStale(firstLine(path), cutoff))
        return 0;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_size == 0) {
        ::close(fd);
        return 0;
    }
    // Walks the lines from the start in bounded chunks, read straight into one buffer, until the
    // first one that is not stale; only a single line longer than a chunk makes the buffer grow.
    const StaleCheck stale(cutoff);
    QByteArray buffer(readChunk, Qt::Uninitialized);
    qint64 bufferStart = 0; // file offset of buffer[0]
    qsizetype filled = 0;   // bytes of buffer that hold file data
    qsizetype lineStart = 0;
    qsizetype scanned = 0;  // bytes from lineStart on known to hold no "\n"
    qint64 keepFrom = -1;
    bool failed = false;
    while (true) {
        const char *data = buffer.constData();
        const void *found = ::memchr(data + lineStart + scanned, '\n', size_t(filled - lineStart - scanned));
        if (!found) {
            // Moves the line begun so far to the front, then reads on behind it.
            if (lineStart > 0) {
                ::memmove(buffer.data(), data + lineStart, size_t(filled - lineStart));
                bufferStart += lineStart;
                filled -= lineStart;
                lineStart = 0;
            }
            scanned = filled;
            if (filled == buffer.size())
                buffer.resize(buffer.size() * 2);
            const ssize_t n = ::pread(fd, buffer.data() + filled, size_t(buffer.size() - filled), bufferStart + filled);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                failed = true;
                break;
            }
            if (n > 0) {
                filled += n;
                continue;
            }
            // The end of the file: the last line ends there.
            if (filled > 0 && !stale(QByteArrayView(data, filled)))
                keepFrom = bufferStart;
            break;
        }
        const qsizetype newline = static_cast<const char *>(found) - data;
        if (!stale(QByteArrayView(data + lineStart, newline - lineStart))) {
            keepFrom = bufferStart + lineStart;
            break;
        }
        lineStart = newline + 1;
        scanned = 0;
    }
    ::close(fd);
    if (failed)
        return 0;
    return keepFrom;
}

void MqttJournal::detail::dropFront(const QString &path, qint64 freshStart)
{
    if (freshStart < 0)
        QFile::remove(path);
    else if (freshStart > 0)
        replaceWithTail(path, freshStart, -1);
}

void MqttJournal::detail::dropLines(const QDateTime &cutoff, const QString &path)
{
    dropFront(path, freshStart(cutoff, path));
}

QList<QByteArray> MqttJournal::detail::lastLines(const QString &path, int count, qint64 from)
{
    QList<QByteArray> out;
    if (count <= 0)
        return out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    // Reads backwards from the end in chunks until `count` non-empty lines are whole, so a
    // restore costs the same for a small journal and a full one.
    constexpr qint64 chunk = 256 * 1024;
    qint64 offset = f.size();
    QByteArray tail;
    QList<QByteArray> reversed;
    while (offset > from && reversed.size() < count) {
        const qint64 readSize = std::min(chunk, offset - from);
        offset -= readSize;
        if (!f.seek(offset))
            return {};
        const QByteArray block = f.read(readSize);
        if (block.size() != readSize)
            return {};
        tail = block + tail;
        // Every line that starts after a newline in `tail` is whole; the piece before the first
        // newline may still continue further back, unless the file starts here.
        qsizetype end = tail.size();
        while (end > 0 && reversed.size() < count) {
            const qsizetype newline = tail.lastIndexOf('\n', end - 1);
            if (newline < 0)
                break;
            if (end - newline - 1 > 0)
                reversed.append(tail.mid(newline + 1, end - newline - 1));
            end = newline;
        }
        tail.truncate(end);
        if (offset == from && reversed.size() < count && !tail.isEmpty())
            reversed.append(tail);
    }
    out.reserve(reversed.size());
    for (auto it = reversed.crbegin(); it != reversed.crend(); ++it)
        out.append(*it);
    return out;
}

void MqttJournal::detail::sweep(const QString &journalFolder, const QSet<QString> &keepNames)
{
    const QString folder = readyFolder(journalFolder);
    if (folder.isEmpty())
        return;
    const QDir dir(folder);
    if (!dir.exists())
        return;
    const QDateTime cutoff = cutoffNow();
    const QDateTime abandoned = QDateTime::currentDateTimeUtc().addSecs(-abandonedCutSeconds);
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        const QString name = entry.fileName();
        const QDateTime modified = entry.lastModified();
        if (name.endsWith(u".jsonl"_s + cutSuffix)) {
            // A cut that a kill interrupted; one younger than a minute may belong to another
            // Corvel cutting right now.
            if (modified.isValid() && modified < abandoned)
                QFile::remove(entry.filePath());
            continue;
        }
        if (!name.endsWith(u".jsonl"_s))
            continue;
        if (modified.isValid() && modified < cutoff) {
            QFile::remove(entry.filePath());
            continue;
        }
        if (keepNames.contains(name)) {
            dropLines(cutoff, entry.filePath());
            continue;
        }
        QFile::remove(entry.filePath());
    }
}

void MqttJournal::detail::post(std::function<void()> work)
{
    JournalQueue::instance().post(std::move(work));
}

namespace {
qint64 monotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}
} // namespace

MqttJournal::detail::Pacer::Pacer() : m_pieceStart(monotonicNs()) { }

void MqttJournal::detail::Pacer::step()
{
    if (monotonicNs() - m_pieceStart < pieceNs)
        return;
    // A sleep, unlike a yield, takes the worker off its CPU whatever the scheduler thinks of
    // the two threads' shares. It must be long enough that its timer cannot expire before the
    // thread has left the CPU (then it would not leave at all); with nobody waiting it costs
    // this moment and nothing else.
    const timespec moment{0, 20'000};
    nanosleep(&moment, nullptr);
    m_pieceStart = monotonicNs();
}

void MqttJournal::detail::release(QList<HubMqttFrame> &frames, Pacer &pacer)
{
    constexpr qsizetype piece = 64;
    if (frames.isDetached()) {
        while (frames.size() > piece) {
            frames.resize(frames.size() - piece);
            pacer.step();
        }
    }
    frames = {};
}

void MqttJournal::detail::release(QSet<QString> &ids, Pacer &pacer)
{
    // The ids share their text with frames, which are released a piece at a time; the set
    // itself goes in one step, which costs less than taking it apart entry by entry.
    pacer.step();
    ids = {};
    pacer.step();
}

void MqttJournal::releaseLater(QList<HubMqttFrame> frames)
{
    if (frames.isEmpty())
        return;
    detail::post([frames = std::move(frames)]() mutable {
        detail::Pacer pacer;
        detail::release(frames, pacer);
    });
}

void MqttJournal::append(QList<HubMqttFrame> frames, const QString &hubID)
{
    if (frames.isEmpty())
        return;
    const CallerTimer timer;
    // The list is shared, not copied; the folder, the lines and the file are all worked out on
    // the worker, so a busy stream costs the main thread next to nothing here.
    JournalQueue::instance().post([folder = m_folder, hubID, frames = std::move(frames)]() mutable {
        detail::Pacer pacer;
        const QString path = pathIn(folder, hubID);
        if (!path.isEmpty()) {
            QByteArray text;
            text.reserve(frames.size() * (frames.first().payload.size() + 200));
            // Each line is written directly; the frame's own writer cannot fail, so no frame is
            // left out. The batch is still written with one write, as before.
            for (qsizetype i = 0; i < frames.size(); ++i) {
                frames.at(i).appendJson(text);
                text += '\n';
                if (i % 32 == 31)
                    pacer.step();
            }
            if (!text.isEmpty()) {
                detail::writeLines(path, text);
                detail::capSize(path);
            }
        }
        detail::release(frames, pacer);
    });
}

QList<HubMqttFrame> MqttJournal::detail::decodeLines(const QList<QByteArray> &lines)
{
    QList<HubMqttFrame> frames;
    frames.reserve(lines.size());
    Pacer pacer;
    for (const QByteArray &line : lines) {
        pacer.step();
        try {
            // Invalid UTF-8 reads as replacement characters, as the text of the line would.
            frames.append(json::decode<HubMqttFrame>(QByteArrayView(line).isValidUtf8() ? line : QString::fromUtf8(line).toUtf8()));
        } catch (const json::DecodeError &) {
            // A line that is not a frame is skipped here and stays in the file.
        }
    }
    return frames;
}

QCoro::Task<QList<HubMqttFrame>> MqttJournal::restore(const QString &hubID)
{
    std::optional<CallerTimer> timer(std::in_place);
    auto frames = std::make_shared<QList<HubMqttFrame>>();
    const std::unique_ptr<RestoreSignal> done = std::make_unique<RestoreSignal>();
    QPointer<RestoreSignal> guard(done.get());
    // The file work and the decoding both run on the worker; the caller only takes the result.
    JournalQueue::instance().post([folder = m_folder, hubID, frames, guard] {
        const QString path = pathIn(folder, hubID);
        // Dropping the stale front from a long journal (walking it, copying the rest) takes
        // longer than finding the newest frames, so for a long one the frames go back first; the
        // drop still comes before any later work on the journal. A short one is put right first.
        std::function<void()> afterwards;
        if (!path.isEmpty()) {
            const QDateTime cutoff = cutoffNow();
            QList<QByteArray> lines;
            qint64 start = 0;
            const bool quick = QFileInfo(path).size() <= quickDropBytes;
            if (!quick) {
                // When the oldest of the newest lines is fresh, the stale front ends before them,
                // so they are the answer whatever the front holds.
                lines = detail::lastLines(path, restoreCount);
                if (!lines.isEmpty() && !detail::isStale(lines.first(), cutoff))
                    afterwards = [path, cutoff] { detail::dropLines(cutoff, path); };
            }
            if (!afterwards) {
                start = detail::freshStart(cutoff, path);
                lines = start >= 0 ? detail::lastLines(path, restoreCount, start) : QList<QByteArray>();
                if (quick)
                    detail::dropFront(path, start);
                else
                    afterwards = [path, start] { detail::dropFront(path, start); };
            }
            *frames = detail::decodeLines(lines);
        }
        // Back to the main thread; the waiting task may be gone by then.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [guard] {
                if (guard)
                    emit guard->finished();
            },
            Qt::QueuedConnection);
        if (afterwards)
            afterwards();
    });
    timer.reset();
    co_await qCoro(done.get(), &RestoreSignal::finished);
    const CallerTimer takeTimer;
    co_return std::move(*frames);
}

void MqttJournal::forget(const QString &hubID)
{
    const CallerTimer timer;
    JournalQueue::instance().post([folder = m_folder, hubID] {
        const QString path = pathIn(folder, hubID);
        if (path.isEmpty())
            return;
        QFile::remove(path);
        QFile::remove(path + detail::cutSuffix);
    });
}

void MqttJournal::prune(const QStringList &keepingHubIDs)
{
    const CallerTimer timer;
    QSet<QString> names;
    for (const QString &id : keepingHubIDs)
        names.insert(fileName(id));
    JournalQueue::instance().post([folder = m_folder, names] { detail::sweep(folder, names); });
}

void MqttJournal::waitForIdle()
{
    JournalQueue::instance().waitForIdle();
}

MqttJournal::CallerStats MqttJournal::callerStats()
{
    return CallerStats{callCount.load(), longestCallNs.load(), longestCallCpuNs.load()};
}

qint64 MqttJournal::workerCpuNs()
{
    return JournalQueue::instance().cpuNs();
}

void MqttJournal::resetCallerStats()
{
    callCount = 0;
    longestCallNs = 0;
    longestCallCpuNs = 0;
}

#include "mqttjournal.moc"
