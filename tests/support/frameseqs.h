#pragma once

// The sequence numbers of MQTT frames, in order: what tests compare a list of frames by.

#include "records/stream.h"

#include <QList>

inline QList<qint64> seqs(const QList<HubMqttFrame> &frames)
{
    QList<qint64> out;
    out.reserve(frames.size());
    for (const auto &f : frames)
        out.append(f.seq);
    return out;
}
