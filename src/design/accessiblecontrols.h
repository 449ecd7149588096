#pragma once

// What Qt Quick 6.4 leaves out for screen-reader and keyboard users, added once for every item
// of the application:
// - a disabled item reads as disabled, without the "enabled" and "sensitive" states, and a
//   change of its enabled state is announced (Qt 6.4 reports every item as enabled);
// - an item that declares an int property `accessibleRoleOverride` (a QAccessible::Role) reads
//   with that role, whatever role a control template gives itself (a link made of a button
//   reads as a link, a switch as a check box);
// - an item that declares a string property `spokenName` reads with it as its name (a password
//   field keeps its label: Qt Quick's text input clears its accessible name while it hides a
//   password), and one that declares `spokenDescription` with that as its description; a
//   reader asks for them when it reads the item, and their changes are not sent to it (a list's
//   recycled rows take new texts many times a second while nobody is in the list);
// - a pop-up menu reads with its menu's title as its name;
// - a control or a text leaves out the texts inside it that only repeat its name, so nothing is
//   read twice;
// - what is hidden (not visible, or fully transparent) stays out of the tree, as it stays off
//   the screen, in every item and in the window;
// - only the item with the keyboard focus reads as focused (not the focus scopes around it), and
//   a text, a heading or a pane reads as focusable only when it takes the focus;
// - Return and Enter on a focused button do what Space does (Qt Quick's buttons take only
//   Space), unless the button handles them itself.
//
// install() runs when the application object is made (and again, harmlessly, when QML first
// reads the palette), after Qt Quick has installed its own accessibility factory, so this one is
// asked first.
namespace AccessibleControls {

void install();

} // namespace AccessibleControls
