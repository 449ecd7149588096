import Corvel.Shell
import QtQuick

// The card that tells of an update of Corvel; the model says what it shows and what choosing it
// does.
SidebarCard {
    required property SidebarModel model

    objectName: "updateCard"
    symbol: model.updateCardSymbol
    title: model.updateCardTitle
    detail: model.updateCardDetail
    tooltip: model.updateCardTooltip
    Accessible.name: model.updateCardAccessibleName
    onClicked: model.activateUpdateCard()
}
