#pragma once

// Live QObjects of this process by class, for the benchmarks' memory figures: a count that keeps
// growing from round to round names what outlives its use.
//
// It follows every QObject made and destroyed through Qt's object hooks (the ones debuggers and
// inspectors use), so objects without a parent are counted too. Install it before the objects of
// interest are made; only one census may be installed at a time.

#include <QtCore/private/qhooks_p.h>

#include <QHash>
#include <QMetaObject>
#include <QMutex>
#include <QObject>
#include <QSet>

#include <map>

class ObjectCensus
{
public:
    ObjectCensus()
    {
        instance() = this;
        m_previousAdd = reinterpret_cast<QHooks::AddQObjectCallback>(qtHookData[QHooks::AddQObject]);
        m_previousRemove = reinterpret_cast<QHooks::RemoveQObjectCallback>(qtHookData[QHooks::RemoveQObject]);
        qtHookData[QHooks::AddQObject] = reinterpret_cast<quintptr>(&added);
        qtHookData[QHooks::RemoveQObject] = reinterpret_cast<quintptr>(&removed);
    }
    ~ObjectCensus()
    {
        qtHookData[QHooks::AddQObject] = reinterpret_cast<quintptr>(m_previousAdd);
        qtHookData[QHooks::RemoveQObject] = reinterpret_cast<quintptr>(m_previousRemove);
        instance() = nullptr;
    }
    ObjectCensus(const ObjectCensus &) = delete;
    ObjectCensus &operator=(const ObjectCensus &) = delete;

    // Live objects by class name. Objects of other threads are counted as well; their class is
    // read while they are alive (the census holds its lock while it reads, and an object's
    // destruction waits for that lock before its memory goes).
    std::map<QByteArray, int> counts() const
    {
        std::map<QByteArray, int> byClass;
        const QMutexLocker lock(&m_mutex);
        for (QObject *object : m_live)
            ++byClass[QByteArray(object->metaObject()->className())];
        return byClass;
    }
    int total() const
    {
        const QMutexLocker lock(&m_mutex);
        return int(m_live.size());
    }

private:
    static ObjectCensus *&instance()
    {
        static ObjectCensus *census = nullptr;
        return census;
    }
    static void added(QObject *object) { track(object, true); }
    static void removed(QObject *object) { track(object, false); }
    static void track(QObject *object, bool alive)
    {
        ObjectCensus *c = instance();
        if (!c)
            return;
        {
            const QMutexLocker lock(&c->m_mutex);
            if (alive)
                c->m_live.insert(object);
            else
                c->m_live.remove(object);
        }
        if (const auto next = alive ? c->m_previousAdd : c->m_previousRemove)
            next(object);
    }

    mutable QMutex m_mutex;
    QSet<QObject *> m_live;
    QHooks::AddQObjectCallback m_previousAdd = nullptr;
    QHooks::RemoveQObjectCallback m_previousRemove = nullptr;
};
