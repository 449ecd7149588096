#pragma once

// A DNS-SD source that announces what it is told: for tests, and for screens shown without a
// network. Records what it was asked.

#include "platform/avahisource.h"

#include <QHash>
#include <QStringList>

#include <chrono>

class FakeDnsSdSource : public DnsSdSource
{
    Q_OBJECT
public:
    using DnsSdSource::DnsSdSource;

    void startBrowsing(const QString &type) override;
    void stopBrowsing() override;
    QCoro::Task<std::optional<DnsSdAddress>> resolve(DnsSdResult result) override;

    // Reports `results` as the current set, when browsing.
    void announce(const QList<DnsSdResult> &results);
    // What resolve() answers for a service name, after `delay`; nothing when unset.
    void setAddress(const QString &serviceName, std::optional<DnsSdAddress> address,
                    std::chrono::milliseconds delay = std::chrono::milliseconds(0));

    bool isBrowsing() const { return m_browsing; }
    int starts() const { return m_starts; }
    int stops() const { return m_stops; }
    QString browsedType() const { return m_type; }
    QStringList resolveCalls() const { return m_resolveCalls; }

private:
    struct Answer
    {
        std::optional<DnsSdAddress> address;
        std::chrono::milliseconds delay{0};
    };
    bool m_browsing = false;
    int m_starts = 0;
    int m_stops = 0;
    QString m_type;
    QStringList m_resolveCalls;
    QHash<QString, Answer> m_answers;
};
