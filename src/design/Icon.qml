import Corvel.Design
import QtQuick

// A glyph by its symbol name ("checkmark.circle.fill"). `size` is the glyph's nominal size; the
// symbol font draws its shapes inside a padded square, so it is set a quarter larger to match.
// An unknown name draws a question mark and logs a warning.
Text {
    property string symbol
    property real size: 13

    text: Symbols.glyph(symbol)
    font.family: Typeface.iconFamily
    font.pixelSize: Math.round(size * 1.25)
    color: CorvelPalette.ink
    textFormat: Text.PlainText
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    // Distance-field text places this font's glyphs a few pixels low; native glyphs sit where
    // the metrics say.
    renderType: Text.NativeRendering
    // Decoration, unless a name is given where it is used.
    Accessible.ignored: Accessible.name.length === 0
}
