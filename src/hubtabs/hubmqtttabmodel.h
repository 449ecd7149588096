#pragma once

// The "Broker traffic" section of the Zigbee & MQTT tab: the hub's MQTT messages as they reach
// this computer over the page's event stream (and from this computer's journal of them), narrowed
// by a channel filter and a text search, with the stream's status line, Pause and Resume, Clear,
// and an explanation for hubs that give no traffic.
//
// The frames, the pause flag, the skipped count and the connection state belong to the page's
// HubSocket; this model keeps only the filter and the search, and makes no hub request. The
// visible frames live in its list (`stream`) and are kept current as the socket publishes: a
// batch that only drops old frames and appends new ones is filtered frame by frame and applied
// as such; a change of filter or search, a Clear or a restored journal runs one pass over the
// socket's frames.

#include "connection/hubsocket.h"
#include "hubtabs/mqttinspector.h"
#include "hubtabs/mqttstreammodel.h"

#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqml.h>

class HubMqttTabModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(HubSocket *socket READ socket WRITE setSocket NOTIFY socketChanged)
    Q_PROPERTY(QString filter READ filterValue WRITE setFilterValue NOTIFY filterChanged)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
    Q_PROPERTY(MqttStreamModel *stream READ stream CONSTANT)

    Q_PROPERTY(int visibleCount READ visibleCount NOTIFY visibleCountChanged)
    Q_PROPERTY(QString statusLabel READ statusLabel NOTIFY statusChanged)
    Q_PROPERTY(bool statusBusy READ statusBusy NOTIFY statusChanged)
    Q_PROPERTY(QString statusAction READ statusAction NOTIFY statusChanged)
    Q_PROPERTY(bool paused READ isPaused NOTIFY statusChanged)
    Q_PROPERTY(bool showsTraffic READ showsTraffic NOTIFY statusChanged)
    Q_PROPERTY(QString unavailableMessage READ unavailableText NOTIFY statusChanged)

    Q_PROPERTY(QVariantList filterOptions READ filterOptions CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString searchPrompt READ searchPrompt CONSTANT)
    Q_PROPERTY(QString clearTitle READ clearTitle CONSTANT)
    Q_PROPERTY(QString filterLabel READ filterLabel CONSTANT)
    Q_PROPERTY(QString caption READ caption CONSTANT)

public:
    explicit HubMqttTabModel(QObject *parent = nullptr);
    ~HubMqttTabModel() override;

    HubSocket *socket() const { return m_socket; }
    void setSocket(HubSocket *socket);

    MqttChannelFilter filter() const { return m_filter; }
    void setFilter(MqttChannelFilter filter);
    QString filterValue() const { return mqttinspector::rawValue(m_filter); }
    // Only a filter's exact raw value changes the filter.
    void setFilterValue(const QString &raw);
    QString search() const { return m_search; }
    void setSearch(const QString &search);

    MqttStreamModel *stream() const { return m_stream; }
    // The frames after filter and search, oldest first.
    const QList<HubMqttFrame> &visibleFrames() const { return m_stream->frames(); }
    int visibleCount() const { return m_stream->frameCount(); }

    mqttinspector::StatusLine statusLine() const;
    QString statusLabel() const { return statusLine().label; }
    bool statusBusy() const { return statusLine().busy; }
    QString statusAction() const { return statusLine().action; }
    bool isPaused() const { return m_socket && m_socket->isPaused(); }
    bool showsTraffic() const;
    std::optional<QString> unavailableMessage() const;
    QString unavailableText() const { return unavailableMessage().value_or(QString()); }

    // The status line's button: Pause or Resume.
    Q_INVOKABLE void togglePause();
    // Empties the socket's traffic and deletes the hub's journal on this computer.
    Q_INVOKABLE void clear();

    QVariantList filterOptions() const;
    QString title() const;
    QString searchPrompt() const;
    QString clearTitle() const;
    QString filterLabel() const;
    QString caption() const;

    // For tests and benchmarks: how many whole passes over the socket's frames ran.
    int fullPasses() const { return m_fullPasses; }

signals:
    void socketChanged();
    void filterChanged();
    void searchChanged();
    void visibleCountChanged();
    void statusChanged();

private:
    void framesPublished();
    void fullPass();

    QPointer<HubSocket> m_socket;
    MqttChannelFilter m_filter = MqttChannelFilter::All;
    QString m_search;
    mqttinspector::SearchKey m_key; // the trimmed search, ready for matching
    MqttStreamModel *m_stream;
    QList<HubMqttFrame> m_seen; // the socket's frames as last taken in
    qint64 m_taken = 0;         // the socket's count of frames taken, then
    int m_fullPasses = 0;
};
