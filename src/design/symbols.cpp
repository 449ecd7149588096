/*
 * Maps dotted symbol names to single characters of an icon font through one constant table. The
 * lookups go through find, and the functions in Symbols report a missing name plainly, with an
 * empty string or false. SymbolTable puts these functions before QML and adds the policy for
 * display: an unknown name is logged and drawn as a question mark, while an empty name draws
 * nothing. The table is never changed, so there is no state to keep in step and no order of calls
 * to respect.
 */
#include "design/symbols.h"

#include "design/designlog.h"

#include <QQmlEngine>

namespace {

// One row of the table. The codepoint is a single UTF-16 unit, so a glyph above 0xffff would not
// fit and could not be returned as one QChar.
struct SymbolGlyph
{
    // Read as Latin-1 both in the comparison and in names(), so names have to stay within that
    // character set; those below are plain ASCII.
    const char *name;
    char16_t codepoint; // in the Material Icons font
};

// Sorted by name for reading; looked up linearly (a few dozen entries).
constexpr SymbolGlyph kSymbols[] = {
    {"antenna.radiowaves.left.and.right", 0xe51e}, // sensors
    {"arrow.clockwise", 0xe5d5},                   // refresh
    {"arrow.clockwise.circle", 0xe2e7},            // change_circle
    {"arrow.down", 0xe5db},                        // arrow_downward
    {"arrow.down.circle", 0xf181},                 // arrow_circle_down
    {"arrow.up", 0xe5d8},                          // arrow_upward
    {"arrow.up.circle", 0xf182},                   // arrow_circle_up
    {"arrow.up.right", 0xf1e1},                    // north_east
    {"arrow.uturn.backward", 0xe166},              // undo
    {"bolt.circle", 0xe932},                       // offline_bolt
    {"cable.connector", 0xefe6},                   // cable
    {"checklist", 0xe6b1},                         // checklist
    {"checkmark", 0xe5ca},                         // check
    {"checkmark.circle", 0xe92d},                  // check_circle_outline
    {"checkmark.circle.fill", 0xe86c},             // check_circle
    {"checkmark.seal", 0xe2e6},                    // task_alt
    {"checkmark.seal.fill", 0xef76},               // verified
    {"checkmark.shield", 0xe8e8},                  // verified_user
    {"chevron.down", 0xe5cf},                      // expand_more
    {"chevron.right", 0xe5cc},                     // chevron_right
    {"chevron.up.chevron.down", 0xe5d7},           // unfold_more
    {"clock.arrow.circlepath", 0xe889},            // history
    {"cpu", 0xe30d},                               // developer_board
    {"desktopcomputer", 0xe30c},                   // desktop_windows
    {"dial.medium", 0xe917},                       // donut_large
    {"doc.badge.gearshape", 0xef54},               // integration_instructions
    {"doc.on.doc", 0xe14d},                        // content_copy
    {"doc.text", 0xe873},                          // description
    {"eject.circle", 0xe8fb},                      // eject
    {"ellipsis.circle", 0xef64},                   // pending
    {"envelope", 0xe0e1},                          // mail_outline
    {"exclamationmark.circle", 0xe001},            // error_outline
    {"exclamationmark.circle.fill", 0xe000},       // error
    {"exclamationmark.triangle", 0xf083},          // warning_amber
    {"exclamationmark.triangle.fill", 0xe002},     // warning
    {"externaldrive", 0xe1db},                     // storage
    {"eye", 0xe8f4},                               // visibility
    {"eye.slash", 0xe8f5},                         // visibility_off
    {"gauge.with.dots.needle.33percent", 0xe9e4},  // speed
    {"gauge.with.dots.needle.67percent", 0xe9e4},  // speed
    {"globe", 0xe80b},                             // public
    {"hand.raised", 0xe925},                       // pan_tool
    {"hourglass", 0xe88b},                         // hourglass_empty
    {"info.circle", 0xe88f},                       // info_outline
    {"key", 0xe0da},                               // vpn_key
    {"lock", 0xe897},                              // lock
    {"lock.open", 0xe898},                         // lock_open
    {"magnifyingglass", 0xe8b6},                   // search
    {"memorychip", 0xe322},                        // memory
    {"minus.circle", 0xe15d},                      // remove_circle_outline
    {"network", 0xeb2f},                           // lan
    {"paperplane", 0xe163},                        // send
    {"pencil", 0xe3c9},                            // edit
    {"person.badge.key", 0xef3d},                  // admin_panel_settings
    {"person.crop.circle", 0xe853},                // account_circle
    {"person.crop.circle.badge.checkmark", 0xe174},      // how_to_reg
    {"person.crop.circle.badge.exclamationmark", 0xf03e}, // no_accounts
    {"plus", 0xe145},                              // add
    {"powerplug", 0xe63c},                         // power
    {"puzzlepiece.extension", 0xe87b},             // extension
    {"questionmark.circle", 0xe8fd},               // help_outline
    {"sdcard", 0xe623},                            // sd_card
    {"sdcard.fill", 0xe1c2},                       // sd_storage
    {"server.rack", 0xe875},                       // dns
    {"shippingbox", 0xe1a1},                       // inventory_2
    {"sidebar.left", 0xf114},                      // view_sidebar
    {"slider.horizontal.3", 0xe429},               // tune
    {"wand.and.stars", 0xe663},                    // auto_fix_high
    {"wifi", 0xe63e},                              // wifi
    {"wifi.exclamationmark", 0xf063},              // signal_wifi_bad
    {"wifi.router", 0xe328},                       // router
    {"xmark", 0xe5cd},                             // close
    {"xmark.circle.fill", 0xe5c9},                 // cancel
};

// Kept outside the table, so neither contains() nor names() reports it as a symbol.
constexpr char16_t kMissing = 0xeb8b; // question_mark

// Returns a pointer into the constant table, valid for the life of the program, or null when no
// row matches. The first match wins, so a second row with the same name would never be reached.
const SymbolGlyph *find(QStringView name)
{
    for (const SymbolGlyph &s : kSymbols) {
        // The match is exact and case-sensitive: "checkmark" does not find "checkmark.circle".
        // Wrapping the name in QLatin1String compares it without building a QString for each row.
        if (name == QLatin1String(s.name))
            return &s;
    }
    return nullptr;
}

} // namespace

namespace Symbols {

// The result is one character, as U+E5CA for "checkmark". No row holds a zero codepoint, so an
// empty string can only mean that the name was not found; SymbolTable::glyph relies on this.
QString glyph(QStringView name)
{
    const SymbolGlyph *s = find(name);
    return s ? QString(QChar(s->codepoint)) : QString();
}

// Tests the name and not the glyph, since names may share one: both gauge entries map to 0xe9e4.
bool contains(QStringView name)
{
    return find(name) != nullptr;
}

// Builds a new list on each call, in table order. Every name in it satisfies contains().
QStringList names()
{
    QStringList list;
    for (const SymbolGlyph &s : kSymbols)
        list.append(QString::fromLatin1(s.name));
    return list;
}

QString missingGlyph()
{
    return QString(QChar(kMissing));
}

} // namespace Symbols

// The QML engine calls this to make its singleton, as the constructor is private. The engine
// becomes the parent, so the object is destroyed with it.
SymbolTable *SymbolTable::create(QQmlEngine *engine, QJSEngine *)
{
    return new SymbolTable(engine);
}

// Three outcomes: a known name gives its glyph, an unknown one the question mark with a warning,
// and an empty one an empty string without a warning.
QString SymbolTable::glyph(const QString &name) const
{
    const QString g = Symbols::glyph(name);
    if (!g.isEmpty())
        return g;
    // An empty name is a valid way to ask for no symbol, as Tones::stepMarkSymbol returns for a
    // pending step, so it must not fill the log.
    if (!name.isEmpty())
        qCWarning(lcDesign) << "no glyph for symbol" << name;
    return name.isEmpty() ? QString() : Symbols::missingGlyph();
}
