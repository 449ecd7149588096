import Corvel.Design
import QtQuick

// The status badge for a hub's reachability: "Checking…", "Online" or "Offline".
StatusBadge {
    property int connection: HubConnectionState.Checking

    text: Tones.hubStatusText(connection)
    tone: Tones.hubStatusTone(connection)
}
