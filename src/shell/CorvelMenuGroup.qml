import QtQuick

// The entries of a CorvelMenu, made together when the menu first opens.
QtObject {
    default property list<Item> items
}
