import Corvel.Design
import QtQuick
import QtQuick.Layouts
import QtTest

// Step and status components, badges, the stat strip and the card surface.
Item {
    id: root
    width: 600
    height: 500

    Component { id: stepComponent; StepRow { width: 400 } }
    Component { id: focusComponent; FocusPanel { width: 480; icon: "key"; title: "Sign in to the Pi" } }
    Component {
        id: focusWithContent
        FocusPanel {
            width: 480; icon: "key"; title: "Sign in"; message: "Corvel needs the Pi's password once."
            QuietButtonStyle { objectName: "inside"; text: "Continue" }
        }
    }
    Component { id: liveComponent; LiveStatus { width: 420; label: "Installing the hub" } }
    Component { id: badgeComponent; StatusBadge { } }
    Component { id: hubBadgeComponent; HubStatusBadge { } }
    Component { id: factComponent; FactRow { width: 300; icon: "wifi"; text: "Connected over Wi-Fi" } }
    Component { id: checkComponent; CheckAgainButton { x: 10; y: 10 } }
    Component { id: stripComponent; StatStrip { width: 480 } }
    Component { id: surfaceComponent; CardSurface { width: 200; height: 100 } }
    Component { id: appearComponent; StaggeredAppear { index: 3; baseDelay: 0.04; width: 50; height: 20 } }
    Component { id: iconComponent; Icon { } }
    Component { id: pillComponent; FloatingPill { width: 80; height: 28 } }
    Component { id: soonComponent; SoonBadge { } }
    Component {
        id: layoutComponent
        ColumnLayout {
            width: 80
            property alias row: steps
            StepRow { id: steps; Layout.fillWidth: true; state: StepRowState.Done; title: "Sign in to the Pi"; detail: "pi@raspberrypi.local" }
        }
    }
    Component {
        id: cursorComponent
        Item {
            width: 50; height: 50
            property alias cursor: handler
            HoverCursor { id: handler }
        }
    }

    SignalSpy { id: clicks; signalName: "clicked" }

    TestCase {
        name: "Components"
        when: windowShown

        // Text keeps its colour at 8 bits a channel; compare to within one step.
        function sameColor(a, b) {
            const x = Qt.color(a), y = Qt.color(b)
            return Math.abs(x.r - y.r) < 0.003 && Math.abs(x.g - y.g) < 0.003
                && Math.abs(x.b - y.b) < 0.003 && Math.abs(x.a - y.a) < 0.003
        }

        function make(component, props) {
            const item = createTemporaryObject(component, root, props || {})
            verify(item)
            return item
        }

        // StepRow

        function test_stepRowMarks_data() {
            return [
                { tag: "pending", state: StepRowState.Pending, ring: true, spinner: false, glyph: false, title: CorvelPalette.inkTertiary },
                { tag: "running", state: StepRowState.Running, ring: false, spinner: true, glyph: false, title: CorvelPalette.ink },
                { tag: "done", state: StepRowState.Done, ring: false, spinner: false, glyph: true, title: CorvelPalette.ink },
                { tag: "failed", state: StepRowState.Failed, ring: false, spinner: false, glyph: true, title: CorvelPalette.ink },
            ]
        }

        function test_stepRowMarks(data) {
            const row = make(stepComponent, { state: data.state, title: "Download the installer" })
            compare(findChild(row, "ring").visible, data.ring)
            compare(findChild(row, "spinner").visible, data.spinner)
            compare(findChild(row, "glyph").visible, data.glyph)
            verify(sameColor(findChild(row, "title").color, data.title))
            if (data.ring)
                verify(sameColor(findChild(row, "ring").border.color, CorvelPalette.hairline))
            const mark = findChild(row, "mark")
            compare(mark.width, 22)
            compare(mark.height, 22)
        }

        function test_stepRowGlyphs() {
            const done = make(stepComponent, { state: StepRowState.Done, title: "Done" })
            compare(findChild(done, "glyph").symbol, "checkmark.circle.fill")
            verify(sameColor(findChild(done, "glyph").color, CorvelPalette.positive))
            const failed = make(stepComponent, { state: StepRowState.Failed, title: "Failed" })
            compare(findChild(failed, "glyph").symbol, "xmark.circle.fill")
            verify(sameColor(findChild(failed, "glyph").color, CorvelPalette.critical))
        }

        function test_stepRowNumberAndDetail() {
            const empty = make(stepComponent, { title: "Claim the hub" })
            verify(!findChild(empty, "ringNumber").visible)
            verify(!findChild(empty, "detail").visible)
            // Without detail the title is centred against the 22-point mark.
            const title = findChild(empty, "title")
            const mark = findChild(empty, "mark")
            fuzzyCompare(title.mapToItem(empty, 0, 0).y + title.height / 2,
                         mark.mapToItem(empty, 0, 0).y + 11, 1)

            const numbered = make(stepComponent, { title: "Claim the hub", number: 3, detail: "Waits for the hub" })
            verify(findChild(numbered, "ringNumber").visible)
            compare(findChild(numbered, "ringNumber").text, "3")
            verify(findChild(numbered, "detail").visible)
        }

        function test_wrappedTextsKeepTheirTrueHeight() {
            // Narrow first, so the texts wrap, then wide: no stale height may remain.
            const holder = make(layoutComponent)
            const row = holder.row
            const title = findChild(row, "title")
            const detail = findChild(row, "detail")
            verify(detail.lineCount > 1)
            holder.width = 420
            tryCompare(detail, "lineCount", 1)
            compare(detail.height, detail.implicitHeight)
            compare(title.height, title.implicitHeight)
            compare(row.height, title.height + 2 + detail.height)
            const mark = findChild(row, "mark")
            fuzzyCompare(mark.y + 11, row.height / 2, 0.5)
        }

        // FocusPanel

        function test_focusPanelWithoutMessageOrContent() {
            const panel = make(focusComponent)
            verify(!findChild(panel, "message").visible)
            verify(!findChild(panel, "content").visible)
            // Title alone: the panel is its 40-point tile (or the title) plus 20 on each side.
            compare(panel.height, Math.max(40, findChild(panel, "title").height) + 40)
        }

        function test_focusPanelContentSitsUnderTheMessage() {
            const panel = make(focusWithContent)
            const message = findChild(panel, "message")
            const inside = findChild(panel, "inside")
            verify(message.visible)
            verify(inside.visible)
            const gap = inside.mapToItem(panel, 0, 0).y - (message.mapToItem(panel, 0, 0).y + message.height)
            fuzzyCompare(gap, 14, 0.5)
        }

        function test_focusTones_data() {
            return [
                { tag: "action", tone: FocusTone.Action, tile: CorvelPalette.accentTint, glyph: CorvelPalette.accentText },
                { tag: "waiting", tone: FocusTone.Waiting, tile: CorvelPalette.accentTint, glyph: CorvelPalette.accentText },
                { tag: "done", tone: FocusTone.Done, tile: Qt.rgba(CorvelPalette.positive.r, CorvelPalette.positive.g, CorvelPalette.positive.b, 0.16), glyph: CorvelPalette.positive },
                { tag: "problem", tone: FocusTone.Problem, tile: Qt.rgba(CorvelPalette.critical.r, CorvelPalette.critical.g, CorvelPalette.critical.b, 0.14), glyph: CorvelPalette.critical },
            ]
        }

        function test_focusTones(data) {
            const panel = make(focusComponent, { tone: data.tone })
            const tile = findChild(panel, "tile")
            fuzzyCompare(tile.color.a, data.tile.a, 0.01)
            fuzzyCompare(tile.color.r, data.tile.r, 0.01)
            verify(sameColor(findChild(panel, "tileGlyph").color, data.glyph))
            compare(tile.width, 40)
            compare(tile.radius, 11)
        }

        // LiveStatus

        function test_progressIsClamped_data() {
            return [
                { tag: "above one", progress: 1.7, visible: true, fraction: 1 },
                { tag: "below zero", progress: -0.2, visible: true, fraction: 0 },
                { tag: "half", progress: 0.5, visible: true, fraction: 0.5 },
                { tag: "absent", progress: undefined, visible: false, fraction: 0 },
            ]
        }

        function test_progressIsClamped(data) {
            const status = make(liveComponent, { progress: data.progress })
            const bar = findChild(status, "progressBar")
            compare(bar.visible, data.visible)
            if (data.visible)
                fuzzyCompare(findChild(status, "progressFill").width, bar.width * data.fraction, 0.01)
        }

        function test_actionShowsOnlyWithLabelAndHandler_data() {
            return [
                { tag: "both", label: "Retry", handler: true, shown: true },
                { tag: "label only", label: "Retry", handler: false, shown: false },
                { tag: "handler only", label: "", handler: true, shown: false },
            ]
        }

        function test_actionShowsOnlyWithLabelAndHandler(data) {
            let calls = 0
            const props = { actionLabel: data.label }
            if (data.handler)
                props.actionHandler = () => { calls += 1 }
            const status = make(liveComponent, props)
            const action = findChild(status, "action")
            compare(action.visible, data.shown)
            if (data.shown) {
                mouseClick(action)
                compare(calls, 1)
                verify(sameColor(action.contentItem.color, CorvelPalette.accentText))
            }
        }

        function test_disabledActionIgnoresClicks() {
            let calls = 0
            const status = make(liveComponent, { actionLabel: "Retry", isActionDisabled: true,
                                                 actionHandler: () => { calls += 1 } })
            const action = findChild(status, "action")
            verify(action.visible)
            verify(!action.enabled)
            verify(sameColor(action.contentItem.color, CorvelPalette.inkTertiary))
            mouseClick(action)
            compare(calls, 0)
        }

        function test_busyShowsSpinner() {
            const idle = make(liveComponent)
            verify(findChild(idle, "clock").visible)
            verify(!findChild(idle, "spinner").visible)
            const busy = make(liveComponent, { isBusy: true })
            verify(!findChild(busy, "clock").visible)
            verify(findChild(busy, "spinner").visible)
        }

        // With reduced motion a shown spinner stands still: its bars keep their first step.
        function test_spinnerStandsStillWithReducedMotion() {
            const busy = make(liveComponent, { isBusy: true })
            const spinner = findChild(busy, "spinner")
            verify(spinner.visible)
            verify(!spinner.turning)
            verify(!findChild(spinner, "stepper").running)
            compare(findChild(spinner, "bars").step, 0)
        }

        // Badges

        function test_hubStatusBadge_data() {
            return [
                { tag: "checking", connection: HubConnectionState.Checking, text: "Checking\u2026", dot: CorvelPalette.inkTertiary, label: CorvelPalette.inkSecondary },
                { tag: "online", connection: HubConnectionState.Online, text: "Online", dot: CorvelPalette.positive, label: CorvelPalette.positive },
                { tag: "offline", connection: HubConnectionState.Offline, text: "Offline", dot: CorvelPalette.warning, label: CorvelPalette.warning },
            ]
        }

        function test_hubStatusBadge(data) {
            const badge = make(hubBadgeComponent, { connection: data.connection })
            compare(findChild(badge, "label").text, data.text)
            verify(sameColor(findChild(badge, "dot").color, data.dot))
            verify(sameColor(findChild(badge, "label").color, data.label))
            compare(findChild(badge, "dot").width, 6)
        }

        function test_statusBadgeTones_data() {
            return [
                { tag: "positive", tone: StatusBadgeTone.Positive, dot: CorvelPalette.positive, label: CorvelPalette.positive },
                { tag: "warning", tone: StatusBadgeTone.Warning, dot: CorvelPalette.warning, label: CorvelPalette.warning },
                { tag: "critical", tone: StatusBadgeTone.Critical, dot: CorvelPalette.critical, label: CorvelPalette.critical },
                { tag: "neutral", tone: StatusBadgeTone.Neutral, dot: CorvelPalette.inkTertiary, label: CorvelPalette.inkSecondary },
            ]
        }

        function test_statusBadgeTones(data) {
            const badge = make(badgeComponent, { text: "Needs a look", tone: data.tone })
            verify(sameColor(findChild(badge, "dot").color, data.dot))
            verify(sameColor(findChild(badge, "label").color, data.label))
        }

        function test_longBadgeStaysOnOneLine() {
            const badge = make(badgeComponent, { text: "A hub answers at this address that is not the saved one", width: 80 })
            const label = findChild(badge, "label")
            compare(label.lineCount, 1)
            verify(label.truncated)
        }

        function test_textsArePlain() {
            const badge = make(badgeComponent, { text: "<b>Hub</b><img src=\"http://127.0.0.1:9/x.png\">" })
            const label = findChild(badge, "label")
            compare(label.textFormat, Text.PlainText)
            compare(label.text, "<b>Hub</b><img src=\"http://127.0.0.1:9/x.png\">")
            const fact = make(factComponent, { text: "<i>x</i>" })
            compare(findChild(fact, "label").textFormat, Text.PlainText)
        }

        function test_factTones_data() {
            return [
                { tag: "neutral", tone: FactRowTone.Neutral, glyph: CorvelPalette.inkTertiary },
                { tag: "positive", tone: FactRowTone.Positive, glyph: CorvelPalette.positive },
                { tag: "warning", tone: FactRowTone.Warning, glyph: CorvelPalette.warning },
            ]
        }

        function test_factTones(data) {
            const fact = make(factComponent, { tone: data.tone })
            verify(sameColor(findChild(fact, "glyph").color, data.glyph))
            verify(sameColor(findChild(fact, "label").color, CorvelPalette.inkSecondary))
            compare(findChild(fact, "glyph").width, 16)
        }

        // CheckAgainButton

        function test_checkAgain() {
            const button = make(checkComponent)
            clicks.clear()
            clicks.target = button
            verify(findChild(button, "glyph").visible)
            compare(findChild(button, "glyph").symbol, "arrow.clockwise")
            compare(button.width, 28)
            compare(button.opacity, 1)
            compare(button.tooltip, "Check again")
            mouseClick(button)
            compare(clicks.count, 1)

            button.isChecking = true
            verify(findChild(button, "spinner").visible)
            verify(!findChild(button, "glyph").visible)
            verify(!button.enabled)
            compare(button.opacity, 1) // does not dim while checking
            mouseClick(button)
            compare(clicks.count, 1)
        }

        // StatStrip and badges

        function visibleDividers(strip) {
            let n = 0
            for (let i = 0; i < 8; ++i) {
                const figure = strip.children[1].children[i]
                if (!figure)
                    break
                const divider = findChild(figure, "divider")
                if (divider && divider.visible)
                    n += 1
            }
            return n
        }

        function test_statStripDividers() {
            const one = make(stripComponent, { stats: [{ value: "3", caption: "Devices", tone: StatStripTone.Normal }] })
            compare(visibleDividers(one), 0)
            const three = make(stripComponent, { stats: [
                { value: "3", caption: "Devices", tone: StatStripTone.Normal },
                { value: "1", caption: "Offline", tone: StatStripTone.Warning },
                { value: "—", caption: "Zigbee", tone: StatStripTone.Muted },
            ] })
            compare(visibleDividers(three), 2)
        }

        function test_statStripTones() {
            const strip = make(stripComponent, { stats: [
                { value: "1", caption: "Offline", tone: StatStripTone.Warning },
                { value: "—", caption: "Zigbee", tone: StatStripTone.Muted },
                { value: "3", caption: "Devices", tone: StatStripTone.Normal },
            ] })
            const warning = strip.children[1].children[0]
            verify(sameColor(findChild(warning, "statValue").color, CorvelPalette.warning))
            verify(sameColor(findChild(warning, "statCaption").color, CorvelPalette.inkSecondary))
            const muted = strip.children[1].children[1]
            verify(sameColor(findChild(muted, "statValue").color, CorvelPalette.inkTertiary))
            const normal = strip.children[1].children[2]
            verify(sameColor(findChild(normal, "statValue").color, CorvelPalette.ink))
            compare(warning.width, 160)
        }

        function test_statStripShortensLongCaptionsInTheMiddle() {
            const strip = make(stripComponent, { width: 200, stats: [
                { value: "12", caption: "Devices waiting for their first interview on this hub", tone: StatStripTone.Normal },
            ] })
            const caption = findChild(strip.children[1].children[0], "statCaption")
            compare(caption.elide, Text.ElideMiddle)
            verify(caption.truncated)
        }

        function test_soonBadge() {
            const badge = make(soonComponent)
            compare(badge.children[0].text, "Soon")
            verify(sameColor(badge.color, CorvelPalette.hover))
            compare(badge.width, badge.children[0].implicitWidth + 14)
        }

        function test_floatingPill() {
            const plain = make(pillComponent)
            verify(sameColor(plain.color, CorvelPalette.control))
            const tinted = make(pillComponent, { tint: CorvelPalette.accent })
            verify(sameColor(tinted.color, CorvelPalette.accent))
            compare(tinted.radius, 14)
        }

        function test_hoverCursor() {
            const holder = make(cursorComponent)
            const handler = holder.cursor
            compare(handler.cursorShape, Qt.PointingHandCursor)
            handler.isActive = false
            verify(!handler.enabled) // no inactive cursor: the cursor is left alone
            handler.whenInactive = Qt.ArrowCursor
            verify(handler.enabled)
            compare(handler.cursorShape, Qt.ArrowCursor)
        }

        // Card surface, staggered appearance, icons, pasteboard

        function test_cardSurfaceLayers() {
            const flat = make(surfaceComponent, { bordered: false, elevated: false })
            verify(!findChild(flat, "cardBorder").visible)
            // The shadow layer is still there, clear, with the card's blur and offset.
            compare(flat.shadow.color.a, 0)
            compare(flat.shadow.blur, 16)
            compare(flat.shadow.offsetY, 7)

            const card = make(surfaceComponent, { bordered: true, elevated: true })
            verify(findChild(card, "cardBorder").visible)
            verify(sameColor(findChild(card, "cardBorder").border.color, CorvelPalette.hairline))
            fuzzyCompare(card.shadow.color.a, 0.08, 0.002)
            compare(card.shadow.width, 200 + 2 * card.shadow.extent)
        }

        function test_cardShadowIsDrawnBySoftwareToo() {
            // This runner draws with the software scene graph (no shader effects).
            const surface = createTemporaryObject(surfaceComponent, root, { x: 40, y: 40, fill: "white" })
            verify(waitForRendering(surface))
            const image = grabImage(root)
            const under = image.pixel(140, 40 + 100 + 7)
            const far = image.pixel(140, 40 + 100 + 60)
            verify(under.r < far.r - 0.01, "no shadow under the card: " + under + " vs " + far)
            compare(String(image.pixel(140, 90)), String(Qt.color("white")))
        }

        function test_staggeredAppearWithReduceMotion() {
            verify(Motion.reduceMotion)
            const item = make(appearComponent)
            compare(item.opacity, 1)
            compare(item.shown, true)
            compare(item.delay, 130)
        }

        function test_iconForUnknownSymbolIsNotBlank() {
            ignoreWarning(/no glyph for symbol "no.such.symbol"/)
            const icon = make(iconComponent, { symbol: "no.such.symbol" })
            compare(icon.text.length, 1)
            const known = make(iconComponent, { symbol: "chevron.down" })
            compare(known.text, Symbols.glyph("chevron.down"))
            compare(known.font.family, "Material Icons")
        }

        function test_pasteboardRoundTrip() {
            verify(Pasteboard.copyToPasteboard("VANTORY_HUB_URL=x\nVANTORY_API_KEY=y"))
        }
    }
}
