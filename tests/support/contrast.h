#pragma once

// Contrast as drawn: measured on a rendered picture of a window (grabScreenshot), so that what
// layers over the colour tokens (opacity, anti-aliasing of thin glyphs, a fill over a fill) is
// counted. Regions are in the picture's pixels; `sceneRect` turns an item's place into them.
//
//     const QImage shot = grabScreenshot(window, u"tabs"_s);
//     const double text = contrast::ofText(shot, contrast::sceneRect(shot, window, label));
//     QVERIFY2(text >= 4.5, …);

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

class QQuickItem;
class QQuickWindow;

namespace contrast {

// Relative luminance of an opaque sRGB colour (0 to 1).
double luminance(const QColor &colour);
// The contrast ratio of two opaque colours (1 to 21).
double ratio(const QColor &a, const QColor &b);

// The colour most pixels of `region` have (the background of a text, the fill of a shape).
QColor dominant(const QImage &shot, const QRect &region);

// The strongest contrast a pixel of `region` has against `against`: what the most solid part of
// a glyph, a line or an icon gives the eye.
double strongest(const QImage &shot, const QRect &region, const QColor &against);

// A text (or an icon) as drawn: its most solid pixel against the colour behind it, which is the
// colour most pixels of the region have.
double ofText(const QImage &shot, const QRect &region);

// A shape told from its surroundings by its edge (an outline, or the edge of its fill): the
// strongest contrast of its top edge (the two top rows of the middle half of `shape`) against the
// colour just above it.
double ofEdge(const QImage &shot, const QRect &shape);

// Where `item` (or `part` of it, in its own coordinates) lies in `shot`, a picture of `window`
// (which may be drawn at a device pixel ratio other than 1), cut to the picture.
QRect sceneRect(const QImage &shot, const QQuickWindow *window, const QQuickItem *item, const QRectF &part = {});

// "1.23 (#e6e8ec on #ffffff)", for a failure message.
QString describe(double ratio, const QColor &a, const QColor &b);

// A text of a window as drawn.
struct Measured
{
    QString text;
    double ratio = 1;
    QColor ink;
    QColor background;
    // The contrast a text of its size needs: 4.5, or 3 for large text (24 pixels, or 18.66 bold).
    double needed = 4.5;
};

// Every text `shot` (a picture of `window`) shows that a user must read, under `under` when
// given: visible, not clipped away, in an enabled control (a disabled one needs no contrast),
// measured over the box its glyphs take; the weakest first.
QList<Measured> texts(const QImage &shot, const QQuickWindow *window, QQuickItem *under = nullptr);

// The same on the window an item is shown in, grabbed after its next frame (for Qt Quick tests,
// through Q_INVOKABLEs of their lab object): the item's text as drawn (or that of `part` of it,
// in its own coordinates), and its edge.
double textOf(QQuickItem *item, const QRectF &part = {});
double edgeOf(QQuickItem *item);
// The texts under `item` that read below what their size needs, as "ratio text (ink on
// background)" lines.
QStringList weakTextsOf(QQuickItem *item);

} // namespace contrast
