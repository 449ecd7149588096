pragma ComponentBehavior: Bound
import Corvel.Design
import Corvel.HubTabs
import QtQuick

// The grid of the roles card: the role headers over their columns, then each permission group
// (a divider, its name) with one row per permission: its title and summary, then a cell per role.
// The cells are one stop of the Tab chain, as in a spreadsheet: Tab reaches the current cell, the
// arrow keys move it across rows (through every group) and columns.
Column {
    id: grid

    required property HubRolesCardModel model
    property real labelWidth: 300
    property real labelGap: 0
    // What a delegate reads while its column is on its way out.
    readonly property var noRole: ({id: "", name: "", countLabel: "", editable: false, owner: false, permissions: []})

    // The current cell: its permission (counted through every group) and its role. Kept inside
    // the grid as roles and permissions come and go.
    property int currentRow: 0
    property int currentColumn: 0
    readonly property int rowCount: grid.firstRowOf(grid.model.sections.length)
    readonly property int shownRow: Math.max(0, Math.min(grid.currentRow, grid.rowCount - 1))
    readonly property int shownColumn: Math.max(0, Math.min(grid.currentColumn, grid.model.columns.length - 1))

    // The first permission row of group `section`, counted through every group.
    function firstRowOf(section: int): int {
        let n = 0
        for (let i = 0; i < section; ++i)
            n += grid.model.sections[i].permissions.length
        return n
    }
    // Moves the current cell and the keyboard focus with it; at an edge nothing moves.
    function moveCurrent(rows: int, columns: int) {
        const row = grid.shownRow + rows
        const column = grid.shownColumn + columns
        if (row < 0 || row >= grid.rowCount || column < 0 || column >= grid.model.columns.length)
            return
        grid.moving = true
        grid.currentRow = row
        grid.currentColumn = column
        grid.moving = false
    }
    // While the arrow keys move the current cell: the new one takes the focus.
    property bool moving: false

    objectName: "rolesGrid"
    width: grid.labelWidth + grid.labelGap + grid.model.columns.length * 88

    Row {
        objectName: "rolesHeaderRow"
        bottomPadding: 6

        Item {
            width: grid.labelWidth + grid.labelGap
            height: 1
        }

        // Counted models: a new report or an optimistic edit updates the delegates in place, so
        // the focused cell keeps the focus.
        Repeater {
            model: grid.model.columns.length
            delegate: HubRoleHeader {
                required property int index
                role: grid.model.columns[index] ?? grid.noRole
                card: grid.model
            }
        }
    }

    Repeater {
        model: grid.model.sections.length
        delegate: Column {
            id: section

            required property int index
            readonly property var modelData: grid.model.sections[index] ?? {group: "", permissions: []}
            readonly property int firstRow: grid.firstRowOf(index)

            width: grid.width

            Rectangle {
                width: parent.width
                height: 1
                color: CorvelPalette.hairline
            }

            CorvelText {
                topPadding: 10
                bottomPadding: 4
                text: section.modelData.group
                isHeading: true
                weight: Font.Medium
                size: 11
                color: CorvelPalette.inkTertiary
            }

            Repeater {
                model: section.modelData.permissions.length
                delegate: Row {
                    id: permissionRow

                    required property int index
                    readonly property var modelData: section.modelData.permissions[index] ?? {key: "", title: "", summary: ""}
                    readonly property real cellHeight: Math.max(26, label.height)
                    readonly property int gridRow: section.firstRow + index

                    topPadding: 5
                    bottomPadding: 5

                    Column {
                        id: label
                        width: grid.labelWidth + grid.labelGap
                        spacing: 1

                        CorvelText {
                            width: grid.labelWidth
                            text: permissionRow.modelData.title
                            size: 13
                            color: CorvelPalette.ink
                            wrapMode: Text.Wrap
                        }
                        CorvelText {
                            width: grid.labelWidth
                            visible: text.length > 0
                            text: permissionRow.modelData.summary
                            size: 11
                            color: CorvelPalette.inkTertiary
                            wrapMode: Text.Wrap
                        }
                    }

                    Repeater {
                        model: grid.model.columns.length
                        delegate: HubPermissionCell {
                            required property int index
                            height: permissionRow.cellHeight
                            role: grid.model.columns[index] ?? grid.noRole
                            permission: permissionRow.modelData
                            card: grid.model
                            isCurrent: permissionRow.gridRow === grid.shownRow && index === grid.shownColumn
                            onIsCurrentChanged: if (isCurrent && grid.moving) forceActiveFocus(Qt.TabFocusReason)
                            onMoveRequested: (rows, columns) => grid.moveCurrent(rows, columns)
                            onFocusTaken: {
                                grid.currentRow = permissionRow.gridRow
                                grid.currentColumn = index
                            }
                        }
                    }
                }
            }
        }
    }
}
