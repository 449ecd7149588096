import Corvel.Design
import Corvel.HubAi
import Corvel.HubPage
import QtQuick
import QtTest

// What comes and goes on the hub page moves with the design's motion tokens, so the desktop's
// wish for reduced motion turns every one of these moves off. This file runs with the others
// (motion reduced: each block is in place the moment its state changes) and once more on its own
// with motion on (tst_hubpagemotion_qml: the same block is still on its way at that moment). It
// reads the block in the same turn of the event loop as the change, before any frame, so
// nothing here waits for an animation.
Item {
    id: scene
    width: 1000
    height: 860

    Component {
        id: viewComponent
        HubDetailView {
            width: scene.width
            height: scene.height
        }
    }

    TestCase {
        name: "HubPageMotion"
        when: windowShown

        function cleanup() {
            pageLab.reset()
        }

        function openPage(tab) {
            const id = pageLab.startHub("normal")
            verify(id.length > 0)
            const view = createTemporaryObject(viewComponent, scene, {
                sessions: pageLab.sessions,
                hubStore: pageLab.store,
                hubID: id
            })
            verify(view)
            tryVerify(() => view.model.session !== null)
            tryVerify(() => !view.model.busy && !view.model.reloading, 15000)
            view.model.tab = tab
            return view
        }
        function shown(view, name) {
            tryVerify(() => findChild(view, name) !== null && findChild(view, name).visible, 15000)
            return findChild(view, name)
        }
        // The block's opacity once its positioner has placed it (which starts its transition).
        function placed(block) {
            block.parent.forceLayout()
            return block.opacity
        }

        // Each row readies its screen, then `act` makes the change and gives the opacity of the
        // block that comes, read at once (or hands a function that does, to `observe`, called
        // as a change the hub answers with is published).
        function test_blockThatComes_data() {
            return [
                {
                    tag: "hub-name editor",
                    tab: HubTab.Overview,
                    ready: view => shown(view, "renameHub"),
                    act: view => {
                        view.model.nameEditor.begin()
                        return findChild(view, "renameEditor").opacity
                    }
                },
                {
                    tag: "new API key form",
                    tab: HubTab.People,
                    ready: view => shown(view, "newKeyButton"),
                    act: view => {
                        findChild(view, "apiKeysCard").model.openForm()
                        return placed(findChild(view, "apiKeyForm"))
                    }
                },
                {
                    tag: "Wi-Fi add form",
                    tab: HubTab.Overview,
                    ready: view => shown(view, "addNetworkButton"),
                    act: view => {
                        findChild(view, "wifiCard").model.startAdding()
                        return placed(findChild(view, "addFormSlot"))
                    }
                },
                {
                    tag: "merged activity",
                    tab: HubTab.Overview,
                    ready: view => tryCompare(view.model.activityRows, "count", 3, 15000),
                    observe: (view, read) => {
                        view.model.activityRows.rowsInserted.connect(() => {
                            const list = findChild(view, "activityList")
                            list.forceLayout()
                            for (let i = 0; i < list.children.length; ++i) {
                                if (list.children[i].Accessible.name.startsWith("Entry 99"))
                                    read(list.children[i].opacity)
                            }
                        })
                        pageLab.send(JSON.stringify({ type: "activity", entry: {
                            id: 99, at: "2026-12-16T06:59:00Z", kind: "device.added", message: "Entry 99" } }))
                    }
                },
                {
                    tag: "thinking effort",
                    tab: HubTab.Ai,
                    ready: view => shown(view, "effortLine"),
                    observe: (view, read) => {
                        const line = findChild(findChild(view, "jobRow_" + HubAIJobKind.Assistant), "effortLine")
                        line.parent.effortChanged.connect(() => read(line.opacity))
                        findChild(line.parent, "effortSegments").activated("high")
                    }
                }
            ]
        }
        function test_blockThatComes(data) {
            const view = openPage(data.tab)
            data.ready(view)
            let opacity = -1
            if (data.act) {
                opacity = data.act(view)
            } else {
                data.observe(view, value => { if (opacity < 0) opacity = value })
                tryVerify(() => opacity >= 0, 15000)
            }
            if (Motion.reduceMotion)
                compare(opacity, 1, "reduced motion still animates")
            else
                verify(opacity < 0.5, "came without the standard motion: " + opacity)
        }
    }
}
