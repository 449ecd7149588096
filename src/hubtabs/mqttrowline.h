#pragma once

// The closed header line of an inspector row, drawn by one item: the time, the direction arrow,
// the topic shortened in the middle, the summary cut at the end and "retained" at the trailing
// edge. A busy stream brings a whole screen of new rows with every batch; one item that lays out
// its texts itself and hands them to the scene graph costs a fraction of a Text item for each.
//
// It looks exactly like those Text items did: the same fonts, colours, positions, centring and
// eliding, the texts rendered as the window renders text by default and the arrow glyph always
// natively, each piece in a text node of its own where its Text item stood. The row around it
// owns the chevron, the hover and focus marks and the header's accessible role; this item only
// makes the header's name and is not itself in the accessibility tree.

#include "mqttstreammodel.h"

#include <QCache>
#include <QColor>
#include <QFont>
#include <QPointer>
#include <QQuickItem>
#include <QTextLayout>
#include <QtQml/qqml.h>

#include <array>
#include <memory>

// A text laid out on one line as a header line draws it, shared by every row that shows it.
struct MqttLaidText
{
    std::shared_ptr<QTextLayout> layout; // never null once laid out
    qreal width = 0; // the width the text takes in its line
};

// The fonts, glyphs, words and colours every row of a list draws with, made once by the list and
// shared: each row then reads them instead of binding fonts and colours of its own.
//
// It also keeps the texts the rows laid out last (a bounded cache): a batch that arrives lays out
// the rows it will show at once, between frames (prepareNewest), and the frame that shows them
// only reads the layouts.
class MqttRowLook : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QFont font MEMBER font NOTIFY changed)
    Q_PROPERTY(QFont retainedFont MEMBER retainedFont NOTIFY changed)
    Q_PROPERTY(QFont chevronFont MEMBER chevronFont NOTIFY changed)
    Q_PROPERTY(QFont arrowFont MEMBER arrowFont NOTIFY changed)
    Q_PROPERTY(QString chevronGlyph MEMBER chevronGlyph NOTIFY changed)
    Q_PROPERTY(QString upGlyph MEMBER upGlyph NOTIFY changed)
    Q_PROPERTY(QString downGlyph MEMBER downGlyph NOTIFY changed)
    Q_PROPERTY(QString retainedLabel MEMBER retainedLabel NOTIFY changed)
    Q_PROPERTY(QColor ink MEMBER ink NOTIFY changed)
    Q_PROPERTY(QColor inkSecondary MEMBER inkSecondary NOTIFY changed)
    Q_PROPERTY(QColor inkTertiary MEMBER inkTertiary NOTIFY changed)
    Q_PROPERTY(QColor accentText MEMBER accentText NOTIFY changed)

public:
    explicit MqttRowLook(QObject *parent = nullptr);

    // How a text fits the width it is given.
    enum class Fit {
        Natural,      // as wide as it is; the width is ignored
        Centred,      // centred in the width, never shortened
        ShrinkMiddle, // as wide as it is, or shortened in the middle to the width
        CutEnd,       // in a line the width wide, shortened at its end when wider
    };
    // `text` laid out in `font` (design metrics unless `native`) as `fit` says: from the cache
    // when the same text was laid out the same way, else laid out now and kept.
    MqttLaidText laidOut(const QString &text, const QFont &font, bool native, Fit fit, qreal width);
    // Lays out ahead the header lines of the newest rows `stream` has a view for (its
    // rowsInView), in rows `rowWidth` wide: what a following list shows after a batch.
    Q_INVOKABLE void prepareNewest(MqttStreamModel *stream, qreal rowWidth);
    // How many layouts the cache keeps at most, and holds now.
    static constexpr int cacheCapacity = 256;
    int cachedCount() const { return int(m_cache.size()); }

    QFont font;
    QFont retainedFont;
    QFont chevronFont;
    QFont arrowFont;
    QString chevronGlyph;
    QString upGlyph;
    QString downGlyph;
    QString retainedLabel;
    QColor ink;
    QColor inkSecondary;
    QColor inkTertiary;
    QColor accentText;

signals:
    void changed();

private:
    struct Key
    {
        QString text;
        QFont font;
        bool native = false;
        Fit fit = Fit::Natural;
        qreal width = 0;
        friend bool operator==(const Key &, const Key &) = default;
        friend size_t qHash(const Key &key, size_t seed = 0)
        {
            return qHashMulti(seed, key.text, key.font, key.native, int(key.fit), key.width);
        }
    };
    QCache<Key, MqttLaidText> m_cache{cacheCapacity};
};

// The frame an inspector row shows, as the list hands it over: each role the row is given is a
// property of its own here, so that a kept row handed another frame stores plain strings and
// tells only the bindings of the roles that changed, without a script value for each.
class MqttRowItem : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString frameID MEMBER m_frameID NOTIFY frameIDChanged REQUIRED)
    Q_PROPERTY(QString time MEMBER m_time NOTIFY timeChanged REQUIRED)
    Q_PROPERTY(QString topic MEMBER m_topic NOTIFY topicChanged REQUIRED)
    Q_PROPERTY(bool outgoing MEMBER m_outgoing NOTIFY outgoingChanged REQUIRED)
    Q_PROPERTY(QString summary MEMBER m_summary NOTIFY summaryChanged REQUIRED)
    Q_PROPERTY(QString summaryLine MEMBER m_summaryLine NOTIFY summaryLineChanged REQUIRED)
    Q_PROPERTY(bool retained MEMBER m_retained NOTIFY retainedChanged REQUIRED)
    Q_PROPERTY(bool truncated MEMBER m_truncated NOTIFY truncatedChanged REQUIRED)
    Q_PROPERTY(bool expanded MEMBER m_expanded NOTIFY expandedChanged REQUIRED)
    Q_PROPERTY(QString copyLabel MEMBER m_copyLabel NOTIFY copyLabelChanged REQUIRED)

public:
    using QQuickItem::QQuickItem;

signals:
    void frameIDChanged();
    void timeChanged();
    void topicChanged();
    void outgoingChanged();
    void summaryChanged();
    void summaryLineChanged();
    void retainedChanged();
    void truncatedChanged();
    void expandedChanged();
    void copyLabelChanged();

private:
    QString m_frameID;
    QString m_time;
    QString m_topic;
    bool m_outgoing = false;
    QString m_summary;
    QString m_summaryLine;
    bool m_retained = false;
    bool m_truncated = false;
    bool m_expanded = false;
    QString m_copyLabel;
};

class MqttRowLine : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(MqttRowLook *look READ look WRITE setLook NOTIFY contentChanged)
    Q_PROPERTY(QString time READ time WRITE setTime NOTIFY contentChanged)
    Q_PROPERTY(QString topic READ topic WRITE setTopic NOTIFY contentChanged)
    Q_PROPERTY(QString summaryLine READ summaryLine WRITE setSummaryLine NOTIFY contentChanged)
    Q_PROPERTY(bool outgoing READ outgoing WRITE setOutgoing NOTIFY contentChanged)
    Q_PROPERTY(bool retained READ retained WRITE setRetained NOTIFY contentChanged)
    // The whole summary, which the line's name carries (the line draws summaryLine).
    Q_PROPERTY(QString summary READ summary WRITE setSummary NOTIFY contentChanged)
    // The row as a screen reader says it (mqttinspector::rowName).
    Q_PROPERTY(QString accessibleName READ accessibleName NOTIFY accessibleNameChanged)
    // Set while the list keeps the row out of view for later use: the line lays out nothing
    // then, and catches up once it is shown again. A list that jumps to its end after a batch
    // that replaced every row hands frames to rows it puts straight back.
    Q_PROPERTY(bool parked READ parked WRITE setParked NOTIFY parkedChanged)

public:
    explicit MqttRowLine(QQuickItem *parent = nullptr);
    ~MqttRowLine() override;

    static constexpr int pieceCount = 5; // time, arrow, topic, summary, "retained"

    MqttRowLook *look() const { return m_look; }
    void setLook(MqttRowLook *look);
    QString time() const { return m_time; }
    void setTime(const QString &time) { assign(m_time, time, true); }
    QString topic() const { return m_topic; }
    void setTopic(const QString &topic) { assign(m_topic, topic, true); }
    QString summaryLine() const { return m_summary; }
    void setSummaryLine(const QString &line) { assign(m_summary, line); }
    bool outgoing() const { return m_outgoing; }
    void setOutgoing(bool outgoing) { assign(m_outgoing, outgoing, true); }
    bool retained() const { return m_retained; }
    void setRetained(bool retained) { assign(m_retained, retained, true); }
    QString summary() const { return m_fullSummary; }
    void setSummary(const QString &summary);
    QString accessibleName() const;
    bool parked() const { return m_parked; }
    void setParked(bool parked);

signals:
    void contentChanged();
    // Only when a text of the name changed: a kept row handed another frame changes most of its
    // texts, and the name is made anew for each of these alone.
    void accessibleNameChanged();
    void parkedChanged();

protected:
    void componentComplete() override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void updatePolish() override;
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *data) override;

private:
    // One text of the line: laid out, where it stands (as its own Text item stood), where its
    // line starts within that, in which colour.
    struct Piece
    {
        MqttLaidText text;
        QPointF at;
        QPointF inside;
        QColor color;
        bool shown = false;
    };

    template<typename T>
    void assign(T &field, const T &value, bool named = false)
    {
        if (field == value)
            return;
        field = value;
        emit contentChanged();
        if (named)
            emit accessibleNameChanged();
        relayout();
    }
    void relayout();
    void lookChanged();

    QPointer<MqttRowLook> m_look;
    QString m_time;
    QString m_topic;
    QString m_summary;
    QString m_fullSummary;
    bool m_outgoing = false;
    bool m_retained = false;
    bool m_native = false; // texts drawn as the window draws text by default
    bool m_parked = false;
    bool m_stale = false; // a layout was put off while parked
    std::array<Piece, pieceCount> m_pieces;
};
