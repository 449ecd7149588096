#include "mqttrowline.h"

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

// For texts that recur from row to row (the time within a second, the arrow, "retained"): the
// same text in the same line as the piece's last layout is not laid out again.
template<typename Piece>
qreal layOutOnce(Piece &piece, const QString &text, const QFont &font, bool native,
                 Qt::Alignment alignment, qreal lineWidth)
{
    auto &last = piece.laidOut;
    if (last.valid && last.text == text && last.alignment == alignment
        && last.lineWidth == lineWidth && last.native == native)
        return piece.layout.maximumWidth();
    last = {text, alignment, lineWidth, native, true};
    return layOut(piece.layout, text, font, native, alignment, lineWidth);
}

qreal lineHeight(const QTextLayout &layout)
{
    return layout.lineCount() > 0 ? layout.lineAt(0).height() : 0;
}

} // namespace

MqttRowLine::MqttRowLine(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents);
    for (auto &piece : m_pieces)
        piece = std::make_unique<Piece>();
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
    for (auto &piece : m_pieces)
        piece->laidOut.valid = false;
    if (m_look) {
        // The line is as tall as a line of its font, whatever it shows.
        QTextLayout probe;
        layOut(probe, QStringLiteral(" "), m_look->font,
               QQuickWindow::textRenderType() == QQuickWindow::NativeTextRendering, Qt::AlignLeft, 0);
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
    const QString separator = QStringLiteral(", ");
    QString name = m_time + separator + m_topic;
    if (!m_fullSummary.isEmpty())
        name += separator + m_fullSummary;
    return name;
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
        piece->shown = false;
    if (!m_look) {
        update();
        return;
    }
    const MqttRowLook &look = *m_look;
    m_native = QQuickWindow::textRenderType() == QQuickWindow::NativeTextRendering;
    const qreal w = width();
    const qreal h = height();
    const auto place = [&](PieceIndex index, qreal x, const QColor &color) -> Piece & {
        Piece &piece = *m_pieces[index];
        piece.at = QPointF(x, centreOf(h) - centreOf(lineHeight(piece.layout)));
        piece.inside = QPointF();
        // Eight bits a channel, as a Text item keeps its colour.
        piece.color = QColor::fromRgba(color.rgba());
        piece.shown = true;
        return piece;
    };

    // "retained" at the trailing edge; the topic and the summary end before it.
    qreal end = w - trailingEdge;
    if (m_retained) {
        Piece &retained = *m_pieces[Retained];
        const qreal retainedWidth = layOutOnce(retained, look.retainedLabel, look.retainedFont,
                                               m_native, Qt::AlignLeft, 0);
        place(Retained, end - retainedWidth, look.inkTertiary);
        end -= retainedWidth + spacing;
    }

    Piece &time = *m_pieces[Time];
    const qreal timeWidth = layOutOnce(time, m_time, look.font, m_native, Qt::AlignLeft, 0);
    place(Time, timeX, look.inkTertiary);

    // The arrow: its glyph centred in its box, the box centred in the line.
    const qreal arrowX = timeX + timeWidth + spacing;
    Piece &arrow = *m_pieces[Arrow];
    layOutOnce(arrow, m_outgoing ? look.upGlyph : look.downGlyph, look.arrowFont, true,
               Qt::AlignHCenter, arrowBox);
    Piece &placed = place(Arrow, arrowX, m_outgoing ? look.accentText : look.inkTertiary);
    placed.at.setY(centreOf(h) - centreOf(arrowBox));
    placed.inside.setY((arrowBox - lineHeight(arrow.layout)) / 2);

    // The topic as wide as it is, or shortened in the middle to what is left.
    const qreal topicX = arrowX + arrowToTopic;
    Piece &topic = *m_pieces[Topic];
    const qreal topicNatural = layOut(topic.layout, m_topic, look.font, m_native, Qt::AlignLeft, 0);
    const qreal topicWidth = std::min(topicNatural, std::max<qreal>(0, end - topicX));
    if (topicWidth > 0) {
        layOutElided(topic.layout, m_topic, look.font, m_native, topicNatural, topicWidth,
                     Qt::ElideMiddle);
        place(Topic, topicX, look.ink);
    }

    // The summary in what is left, cut at its end; none when nothing is left.
    const qreal summaryX = topicX + topicWidth + spacing;
    const qreal summaryWidth = std::max<qreal>(0, end - summaryX);
    if (summaryWidth > 0) {
        Piece &summary = *m_pieces[Summary];
        const qreal natural = layOut(summary.layout, m_summary, look.font, m_native, Qt::AlignLeft,
                                     summaryWidth);
        layOutElided(summary.layout, m_summary, look.font, m_native, natural, summaryWidth, Qt::ElideRight);
        place(Summary, summaryX, look.inkSecondary);
    }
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
        Piece &piece = *m_pieces[index];
        if (!piece.shown || piece.layout.text().isEmpty())
            continue;
        text->setUseNativeRenderer(m_native || index == Arrow);
        QMatrix4x4 at;
        at.translate(float(piece.at.x()), float(piece.at.y()));
        text->setMatrix(at);
        text->addTextLayout(piece.inside, &piece.layout, piece.color);
    }
    return node;
}
