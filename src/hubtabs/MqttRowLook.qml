import Corvel.Design
import QtQuick

// The fonts, glyphs and words every MqttRow of a list draws with, made once by the list and
// shared: a busy stream makes a screen of new rows with every batch, and each row then reads
// these properties instead of asking for fonts and glyphs of its own.
QtObject {
    readonly property font font: Typeface.fixedFont(11)
    readonly property font retainedFont: Typeface.font(Font.Medium, 9)
    // As Icon sets its glyphs: the symbol font a quarter larger than the nominal size.
    readonly property font chevronFont: Qt.font({ family: Typeface.iconFamily, pixelSize: 10, weight: Font.DemiBold })
    readonly property font arrowFont: Qt.font({ family: Typeface.iconFamily, pixelSize: 11, weight: Font.DemiBold })
    readonly property string chevronGlyph: Symbols.glyph("chevron.right")
    readonly property string upGlyph: Symbols.glyph("arrow.up")
    readonly property string downGlyph: Symbols.glyph("arrow.down")
    property string retainedLabel
}
