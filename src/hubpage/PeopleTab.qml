import Corvel.HubPage
import Corvel.HubTabs
import QtQuick

// The "People & access" tab: members, API keys, roles, in this order.
Column {
    id: tab

    required property HubPageModel page

    objectName: "peopleTab"
    spacing: 12

    SectionCard {
        objectName: "membersSection"
        width: parent.width
        title: tab.page.texts.members
        // Slot "members": the members card (it also reads the permission catalog).
        MembersCard {
            width: parent.width
            page: tab.page
        }
    }

    OldHubNote {
        objectName: "apiKeysNote"
        width: parent.width
        title: tab.page.texts.apiKeys
        text: tab.page.texts.apiKeysNote
        shown: tab.page.apiKeysSection === HubSectionForm.Note
    }

    Column {
        objectName: "apiKeysSlot"
        width: parent.width
        visible: tab.page.apiKeysSection === HubSectionForm.Card && children.length > 0
        // Slot "apiKeys": the API keys card (shown to every member; the gates decide what it
        // offers).
        // Built when the section comes and gone with it (its secret and its refresh loop too).
        Loader {
            id: apiKeysCard
            objectName: "apiKeysCardLoader"
            width: parent.width
            active: tab.page.apiKeysSection === HubSectionForm.Card
            sourceComponent: HubApiKeysCard {}
        }
        Binding {
            target: apiKeysCard.item
            property: "page"
            value: tab.page
            when: apiKeysCard.item !== null
        }
    }

    OldHubNote {
        objectName: "rolesNote"
        width: parent.width
        title: tab.page.texts.roles
        text: tab.page.texts.rolesNote
        shown: tab.page.rolesSection === HubSectionForm.Note
    }

    Column {
        objectName: "rolesSlot"
        width: parent.width
        visible: tab.page.rolesSection === HubSectionForm.Card && children.length > 0
        // Slot "roles": the roles and permissions card over the stream's access record.
        HubRolesCard {
            width: parent.width
            page: tab.page
        }
    }
}
