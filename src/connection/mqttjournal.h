#pragma once

// MqttJournal: each hub's MQTT traffic kept on this computer, one file per hub, so that a hub
// page opened later shows the past week's traffic before new traffic arrives.
//
// Files live in a folder handed in, the app's being $XDG_DATA_HOME/vantory-corvel/mqtt (folder 0700, files 0600), named by
// fileName(), one JSON line per HubMqttFrame, oldest first. A file is cut back to its newest
// 10 MiB when an append takes it past 20 MiB; lines older than 7 days leave it from the front at
// each restore and sweep; the sweep deletes files not modified for 7 days and those of hubs no
// longer saved.
//
// All file work, creating the folder included, runs on one serial worker thread shared by every
// journal, in the order the calls were made, so a restore
// called after an append sees the appended lines and a forget called after an append deletes
// the file after the write. Callers are on the main thread: append, forget and prune return at
// once; restore suspends its caller until the worker has read and decoded the file. The caller's
// thread only turns hub ids into file names and takes a restore's result. Nothing here reports a
// failure: an operation that cannot do its work silently does less.
//
// No step loads a whole journal: the age check walks the stale lines at the front in bounded
// chunks, a restore reads the newest lines backwards from the end, and cuts are copied by the
// kernel, so memory stays flat whatever the file's size.

#include "records/stream.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>

class MqttJournal
{
public:
    static constexpr qint64 sizeLimit = 20 * 1024 * 1024;  // a file larger than this is cut after an append
    static constexpr qint64 sizeKept = 10 * 1024 * 1024;   // at most this much of its end survives a cut
    static constexpr qint64 ageLimitSeconds = 7 * 24 * 3600;
    static constexpr int restoreCount = 1000;
    static constexpr qint64 firstLineRead = 65536;          // the most the quick age check reads
    static constexpr int sweepIntervalSeconds = 600;        // how often the shell prunes (its own timer)

    // The journals of the app: "mqtt" in the data folder. `main` makes one and hands it to the
    // store and to every socket.
    MqttJournal();
    // Journals in another folder (created 0700 with its parents when missing); for tests.
    explicit MqttJournal(QString folder);
    MqttJournal(const MqttJournal &) = delete;
    MqttJournal &operator=(const MqttJournal &) = delete;

    // The journal folder, created when missing (mode 0700). Empty when the system names no data
    // folder.
    QString directory() const;
    // The hub's journal file in the folder (the folder is created); empty without a folder.
    QString filePath(const QString &hubID) const;

    // A safe single file name for any hub id: every user-perceived character that does not start
    // with a letter or number becomes "-", then ".jsonl" follows. The result never holds a path
    // separator, a control character or a name of its own such as "..".
    static QString fileName(const QString &hubID);

    // Appends the frames, in order, to the hub's journal. Encoding and writing happen on the worker. An empty list, or one whose frames all fail to encode, touches nothing.
    void append(QList<HubMqttFrame> frames, const QString &hubID);
    // The hub's journaled frames, oldest first, at most restoreCount: drops the stale leading lines,
    // reads the file's newest lines and decodes them, all on the worker. Lines that do not decode
    // are skipped (and stay in the file).
    QCoro::Task<QList<HubMqttFrame>> restore(const QString &hubID);
    // Deletes the hub's journal.
    void forget(const QString &hubID);
    // Runs sweep() on the worker, keeping the journals of these hubs.
    void prune(const QStringList &keepingHubIDs);
    // Frees a list of frames on the worker, a piece at a time, behind the work queued so far.
    // At full rate the lists that leave the socket and the inspector each hold thousands of
    // frames; freeing them on the window's thread would take milliseconds between two frames.
    // A list shared with another holder only drops its reference.
    static void releaseLater(QList<HubMqttFrame> frames);
    // Blocks until every piece of work queued so far (by any journal) is done. For tests,
    // benchmarks and shutdown.
    static void waitForIdle();

    // How long the operations kept their callers busy (the restore's decoding included): for the
    // benchmark that checks that file work never stalls the main thread.
    struct CallerStats
    {
        qint64 calls = 0;
        qint64 longestNs = 0;    // wall clock
        qint64 longestCpuNs = 0; // the calling thread's own CPU time
    };
    static CallerStats callerStats();
    static void resetCallerStats();
    // CPU time the worker thread has used so far, for benchmarks.
    static qint64 workerCpuNs();

    // The steps, run on the worker by the operations above. Public so that tests can check each rule.
    struct detail
    {
        // The temporary file of a cut, beside the journal; the sweep removes one a kill left
        // behind once it is abandonedCutSeconds old, and forget removes it with the journal.
        static constexpr QLatin1String cutSuffix{".cut"};
        static constexpr qint64 abandonedCutSeconds = 60;
        static void writeLines(const QString &path, const QByteArray &text);
        static void capSize(const QString &path);
        static QByteArray firstLine(const QString &path);
        static bool isStale(const QByteArray &line, const QDateTime &cutoff);
        // isStale() for many lines against one cutoff; the journal's own lines are judged
        // without a full parse where the verdict cannot differ.
        class StaleCheck
        {
        public:
            explicit StaleCheck(const QDateTime &cutoff);
            bool operator()(QByteArrayView line) const;

        private:
            bool surelyOld(QByteArrayView line) const;
            QDateTime m_cutoff;
            QByteArray m_cutoffSecond; // the cutoff in UTC as "yyyy-MM-ddTHH:mm:ss"
        };
        static void dropLines(const QDateTime &cutoff, const QString &path);
        // dropLines() in two steps: where the first line that is not stale starts (0: the first
        // line is fresh or the file cannot be read; -1: every line is stale), then dropping
        // everything before it (-1: the whole file).
        static qint64 freshStart(const QDateTime &cutoff, const QString &path);
        static void dropFront(const QString &path, qint64 freshStart);
        // The last `count` non-empty lines from the byte offset `from` (a line start) on.
        static QList<QByteArray> lastLines(const QString &path, int count, qint64 from = 0);
        // The lines that decode as frames, in order; the others are skipped.
        static QList<HubMqttFrame> decodeLines(const QList<QByteArray> &lines);
        static void sweep(const QString &folder, const QSet<QString> &keepNames);
        // Queues any work behind what is already queued; tests use it to hold the worker still.
        static void post(std::function<void()> work);

        // Long work on the worker runs in short pieces. Linux lets a running thread finish its
        // time slice (up to a scheduler tick) before a woken thread of the same priority gets its
        // CPU, so a batch worked off in one go kept the window's thread, when it shared the
        // worker's CPU, waiting several milliseconds for every frame that arrived meanwhile.
        // Between pieces the worker sleeps for a moment, which hands its CPU to any thread that
        // is waiting for it; it is never made less important, so it cannot be starved.
        class Pacer
        {
        public:
            static constexpr qint64 pieceNs = 250'000;
            Pacer();
            // Call between small units of work: once a piece's time is spent, steps aside.
            void step();

        private:
            qint64 m_pieceStart;
        };
        // Frees a list that the worker took over a piece at a time, or a set of ids (whose text
        // the frames share) in one step. One shared with another holder only drops its
        // reference.
        static void release(QList<HubMqttFrame> &frames, Pacer &pacer);
        static void release(QSet<QString> &ids, Pacer &pacer);
    };

private:
    QString m_folder; // empty: the app's folder, worked out at each use
    bool m_appFolder = false;
};
