#include "mqttrowline.h"

#include "hubtabs/mqttinspector.h"

#include <QtGui/private/qtextengine_p.h>
#include <QtQuick/private/qquicktextnode_p.h>
#include <QQuickWindow>

#include <cfloat>

namespace {

// Where the pieces sit, as the row's design has them.
constexpr qreal timeX = 23;
constexpr qreal spacing = 8;      // after the time, between topic and summary, before "retained"
constexpr qreal arrowBox = 10;    // the arrow glyph is centred in a box this size
constexpr qreal arrowToTopic = 18;
constexpr qreal trailingEdge = 6;

// Half a length as a centred anchor takes it: whole pixels, rounded up for odd lengths, so that
// centred texts land on the pixel grid as every other centred item of the screen does.
qreal centreOf(qreal length)
{
    const int whole = qRound(length);
    return whole % 2 ? (whole + 1) / 2 : whole / 2;
}

// Lays `text` out on one line as a plain Text item does: design metrics unless drawn natively,
// aligned in a line `lineWidth` wide (unbounded when it is not positive). Returns the width the
// text takes.
qreal layOut(QTextLayout &layout, const QString &text, const QFont &font, bool native,
             Qt::Alignment alignment, qreal lineWidth)
{
    // A right-to-left text starts at the trailing edge of its line, as a Text item aligns it.
    const bool rightToLeft = text.isRightToLeft();
    if (rightToLeft && lineWidth > 0 && alignment == Qt::AlignLeft)
        alignment = Qt::AlignRight | Qt::AlignAbsolute;
    QTextOption option(alignment);
    option.setTextDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    option.setUseDesignMetrics(!native);
    layout.setCacheEnabled(true);
    layout.setFont(font);
    layout.setTextOption(option);
    layout.setText(text);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) {
        line.setLineWidth(lineWidth > 0 ? lineWidth : qreal(FLT_MAX));
        line.setPosition(QPointF(0, 0));
    }
    layout.endLayout();
    return layout.maximumWidth();
}

// The same in a line `width` wide (positive), shortened with an ellipsis where `mode` says when
// it is wider.
void layOutElided(QTextLayout &layout, const QString &text, const QFont &font, bool native,
                  qreal naturalWidth, qreal width, Qt::TextElideMode mode)
{
    if (naturalWidth <= width) {
        // Laid out in its own width: a right-to-left text aligns to its end.
        if (text.isRightToLeft())
            layOut(layout, text, font, native, Qt::AlignLeft, width);
        return;
    }
    const QString elided = layout.engine()->elidedText(mode, QFixed::fromReal(width), 0, 0,
                                                       int(text.size()));
    layOut(layout, elided, font, native, Qt::AlignLeft, width);
}

qreal lineHeight(const QTextLayout &layout)
{
    return layout.lineCount() > 0 ? layout.lineAt(0).height() : 0;
}

bool drawsNatively()
{
    return QQuickWindow::textRenderType() == QQuickWindow::NativeTextRendering;
}

enum PieceIndex { Time, Arrow, Topic, Summary, Retained, PieceCount };

static_assert(PieceCount == MqttRowLine::pieceCount);

// What a header line shows.
struct LineContent
{
    const QString &time;
    const QString &topic;
    const QString &summary;
    bool outgoing = false;
    bool retained = false;
};

// The pieces of a header line `width` wide laid out, and where each starts across the line.
struct Arrangement
{
    std::array<MqttLaidText, PieceCount> texts;
    std::array<qreal, PieceCount> x{};
    std::array<bool, PieceCount> shown{};
};

Arrangement arrange(MqttRowLook &look, const LineContent &content, qreal width, bool native)
{
    using Fit = MqttRowLook::Fit;
    Arrangement line;
    const auto put = [&](PieceIndex index, MqttLaidText text, qreal x) {
        line.texts[index] = std::move(text);
        line.x[index] = x;
        line.shown[index] = true;
    };

    // "retained" at the trailing edge; the topic and the summary end before it.
    qreal end = width - trailingEdge;
    if (content.retained) {
        MqttLaidText retained = look.laidOut(look.retainedLabel, look.retainedFont, native, Fit::Natural, 0);
        const qreal retainedWidth = retained.width;
        put(Retained, std::move(retained), end - retainedWidth);
        end -= retainedWidth + spacing;
    }

    MqttLaidText time = look.laidOut(content.time, look.font, native, Fit::Natural, 0);
    const qreal arrowX = timeX + time.width + spacing;
    put(Time, std::move(time), timeX);

    // The arrow: its glyph centred in its box, always drawn natively.
    put(Arrow, look.laidOut(content.outgoing ? look.upGlyph : look.downGlyph, look.arrowFont, true,
                            Fit::Centred, arrowBox),
        arrowX);

    // The topic as wide as it is, or shortened in the middle to what is left.
    const qreal topicX = arrowX + arrowToTopic;
    MqttLaidText topic = look.laidOut(content.topic, look.font, native, Fit::ShrinkMiddle,
                                      std::max<qreal>(0, end - topicX));
    const qreal topicWidth = topic.width;
    if (topicWidth > 0)
        put(Topic, std::move(topic), topicX);

    // The summary in what is left, cut at its end; none when nothing is left.
    const qreal summaryX = topicX + topicWidth + spacing;
    const qreal summaryWidth = std::max<qreal>(0, end - summaryX);
    if (summaryWidth > 0)
        put(Summary, look.laidOut(content.summary, look.font, native, Fit::CutEnd, summaryWidth), summaryX);
    return line;
}

} // namespace

MqttRowLook::MqttRowLook(QObject *parent)
    : QObject(parent)
{
    // A layout made with other fonts or glyphs is not asked for again.
    connect(this, &MqttRowLook::changed, this, [this] { m_cache.clear(); });
}

MqttLaidText MqttRowLook::laidOut(const QString &text, const QFont &font, bool native, Fit fit, qreal width)
{
    if (fit == Fit::Natural)
        width = 0;
    Key key{text, font, native, fit, width};
    if (const MqttLaidText *kept = m_cache.object(key))
        return *kept;

    MqttLaidText laid{std::make_shared<QTextLayout>(), 0};
    QTextLayout &layout = *laid.layout;
    switch (fit) {
    case Fit::Natural:
        laid.width = layOut(layout, text, font, native, Qt::AlignLeft, 0);
        break;
    case Fit::Centred:
        laid.width = layOut(layout, text, font, native, Qt::AlignHCenter, width);
        break;
    case Fit::ShrinkMiddle: {
        const qreal natural = layOut(layout, text, font, native, Qt::AlignLeft, 0);
        laid.width = std::min(natural, std::max<qreal>(0, width));
        if (laid.width > 0)
            layOutElided(layout, text, font, native, natural, laid.width, Qt::ElideMiddle);
        break;
    }
    case Fit::CutEnd: {
        const qreal natural = layOut(layout, text, font, native, Qt::AlignLeft, width);
        laid.width = std::min(natural, width);
        if (width > 0)
            layOutElided(layout, text, font, native, natural, width, Qt::ElideRight);
        break;
    }
    }
    m_cache.insert(std::move(key), new MqttLaidText(laid));
    return laid;
}

void MqttRowLook::prepareNewest(MqttStreamModel *stream, qreal rowWidth)
{
    if (!stream || rowWidth <= 0)
        return;
    const bool native = drawsNatively();
    const int rows = stream->rowCount();
    for (int row = std::max(0, rows - stream->rowsInView()); row < rows; ++row) {
        const QModelIndex index = stream->index(row);
        const QString time = index.data(MqttStreamModel::TimeRole).toString();
        const QString topic = index.data(MqttStreamModel::TopicRole).toString();
        const QString summary = index.data(MqttStreamModel::SummaryLineRole).toString();
        arrange(*this, {time, topic, summary, index.data(MqttStreamModel::OutgoingRole).toBool(),
                        index.data(MqttStreamModel::RetainedRole).toBool()},
                rowWidth, native);
    }
}

MqttRowLine::MqttRowLine(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

MqttRowLine::~MqttRowLine() = default;

void MqttRowLine::setLook(MqttRowLook *look)
{
    if (m_look == look)
        return;
    if (m_look)
        disconnect(m_look, nullptr, this, nullptr);
    m_look = look;
    if (m_look)
        connect(m_look, &MqttRowLook::changed, this, &MqttRowLine::lookChanged);
    emit contentChanged();
    lookChanged();
}

void MqttRowLine::lookChanged()
{
    if (m_look) {
        // The line is as tall as a line of its font, whatever it shows.
        QTextLayout probe;
        layOut(probe, QStringLiteral(" "), m_look->font, drawsNatively(), Qt::AlignLeft, 0);
        setImplicitHeight(lineHeight(probe));
    }
    relayout();
}

void MqttRowLine::setSummary(const QString &summary)
{
    if (m_fullSummary == summary)
        return;
    m_fullSummary = summary;
    emit contentChanged();
    emit accessibleNameChanged();
}

QString MqttRowLine::accessibleName() const
{
    return mqttinspector::rowName(m_time, m_outgoing, m_topic, m_retained, m_fullSummary);
}

void MqttRowLine::componentComplete()
{
    QQuickItem::componentComplete();
    relayout();
}

void MqttRowLine::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        relayout();
}

void MqttRowLine::setParked(bool parked)
{
    if (m_parked == parked)
        return;
    m_parked = parked;
    emit parkedChanged();
    if (!m_parked && m_stale)
        relayout();
}

void MqttRowLine::relayout()
{
    if (!isComponentComplete())
        return;
    if (m_parked) {
        m_stale = true;
        return;
    }
    polish();
}

void MqttRowLine::updatePolish()
{
    if (m_parked) {
        m_stale = true;
        return;
    }
    m_stale = false;
    for (auto &piece : m_pieces)
        piece.shown = false;
    if (!m_look) {
        update();
        return;
    }
    const MqttRowLook &look = *m_look;
    m_native = drawsNatively();
    const qreal h = height();
    Arrangement line = arrange(*m_look, {m_time, m_topic, m_summary, m_outgoing, m_retained}, width(), m_native);
    static constexpr std::array<QColor MqttRowLook::*, PieceCount> inks{
        &MqttRowLook::inkTertiary, nullptr, &MqttRowLook::ink, &MqttRowLook::inkSecondary, &MqttRowLook::inkSecondary};
    for (int index = 0; index < PieceCount; ++index) {
        if (!line.shown[index])
            continue;
        Piece &piece = m_pieces[index];
        piece.text = std::move(line.texts[index]);
        piece.at = QPointF(line.x[index], centreOf(h) - centreOf(lineHeight(*piece.text.layout)));
        piece.inside = QPointF();
        const QColor &color = index == Arrow ? (m_outgoing ? look.accentText : look.inkTertiary)
                                             : look.*inks[index];
        // Eight bits a channel, as a Text item keeps its colour.
        piece.color = QColor::fromRgba(color.rgba());
        piece.shown = true;
    }
    // The arrow's box is centred in the line, its glyph in the box.
    Piece &arrow = m_pieces[Arrow];
    arrow.at.setY(centreOf(h) - centreOf(arrowBox));
    arrow.inside.setY((arrowBox - lineHeight(*arrow.text.layout)) / 2);
    update();
}

QSGNode *MqttRowLine::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    // One text node per piece, moved to where the piece stands, so that each glyph lands on the
    // same fraction of a pixel as it would in a Text item of its own. The nodes are made once
    // and refilled: a kept row handed another frame changes their glyphs, not the scene's shape.
    QSGNode *node = oldNode;
    if (!node) {
        node = new QSGNode;
        for (int index = 0; index < PieceCount; ++index)
            node->appendChildNode(new QQuickTextNode(this));
    }
    QSGNode *child = node->firstChild();
    for (int index = 0; index < PieceCount; ++index, child = child->nextSibling()) {
        auto *text = static_cast<QQuickTextNode *>(child);
        text->deleteContent();
        Piece &piece = m_pieces[index];
        if (!piece.shown || !piece.text.layout || piece.text.layout->text().isEmpty())
            continue;
        text->setUseNativeRenderer(m_native || index == Arrow);
        QMatrix4x4 at;
        at.translate(float(piece.at.x()), float(piece.at.y()));
        text->setMatrix(at);
        text->addTextLayout(piece.inside, piece.text.layout.get(), piece.color);
    }
    return node;
}
