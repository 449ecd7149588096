#include "accessibilitywalk.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QMetaEnum>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocumentFragment>

using namespace Qt::StringLiterals;

namespace accessibility {

namespace {

// Roles a user acts on; each needs a name. A text node counts when it can be edited.
const QSet<QString> kInteractiveRoles = {
    u"push button"_s, u"toggle button"_s, u"check box"_s, u"radio button"_s, u"switch"_s,
    u"link"_s, u"menu item"_s, u"check menu item"_s, u"radio menu item"_s, u"combo box"_s,
    u"slider"_s, u"spin button"_s, u"page tab"_s, u"list item"_s, u"password text"_s, u"entry"_s,
};

// Roles that only show something.
const QSet<QString> kTextRoles = {u"label"_s, u"static"_s, u"heading"_s, u"paragraph"_s};

bool isInteractive(const Node &node)
{
    if (node.role == u"text"_s)
        return node.has(u"editable"_s);
    return kInteractiveRoles.contains(node.role);
}

Node nodeFrom(const QJsonObject &o)
{
    Node n;
    n.role = o.value(u"role"_s).toString();
    n.name = o.value(u"name"_s).toString();
    n.description = o.value(u"description"_s).toString();
    n.text = o.value(u"text"_s).toString();
    for (const QJsonValue &s : o.value(u"states"_s).toArray())
        n.states.append(s.toString());
    for (const QJsonValue &c : o.value(u"children"_s).toArray())
        n.children.append(nodeFrom(c.toObject()));
    return n;
}

QString describe(const Node &n)
{
    return u"%1 \"%2\""_s.arg(n.role, n.name);
}

// The tree as indented lines, for CORVEL_ACCESSIBILITY_DUMP=1.
void dump(const Node &n, int depth = 0)
{
    qInfo().noquote() << QString(depth * 2, u' ') + describe(n) + u" ["_s + n.states.join(u',') + u"] "_s
                             + n.description.left(60) + u" | "_s + n.text.left(60);
    for (const Node &c : n.children)
        dump(c, depth + 1);
}

// The attached Accessible object of `item`, when QML made one.
QObject *attachedOf(const QQuickItem *item)
{
    for (QObject *child : item->children()) {
        if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0)
            return child;
    }
    return nullptr;
}

// Whether any part of `item` can be seen: it and its ancestors visible and not transparent,
// inside the window and inside every clipping ancestor.
bool isSeen(const QQuickItem *item, const QRectF &windowRect)
{
    if (!item->isVisible() || item->width() <= 0 || item->height() <= 0)
        return false;
    QRectF seen = item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).intersected(windowRect);
    qreal opacity = 1;
    for (const QQuickItem *i = item; i; i = i->parentItem()) {
        opacity *= i->opacity();
        if (i != item && i->clip())
            seen = seen.intersected(i->mapRectToScene(QRectF(0, 0, i->width(), i->height())));
    }
    return opacity > 0.01 && seen.width() >= 1 && seen.height() >= 1;
}

void collectItems(QQuickItem *item, QList<QQuickItem *> *out)
{
    out->append(item);
    for (QQuickItem *child : item->childItems())
        collectItems(child, out);
}

QString normalised(const QString &s)
{
    QString t = s;
    t.replace(QChar(0x00a0), u' ');
    t.remove(QChar(0x00ad));
    return t.simplified();
}

// A secret shown masked (bullets only): it is read by its name, never as its characters.
bool isMasked(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c == QChar(0x2022) || c == u' '; });
}

QList<QQuickItem *> itemsOf(QQuickWindow *window)
{
    QList<QQuickItem *> items;
    QQuickItem *top = window->contentItem()->parentItem() ? window->contentItem()->parentItem() : window->contentItem();
    collectItems(top, &items);
    return items;
}

// The nodes of `iface`'s subtree whose items are hidden (not visible, or fully transparent).
void collectHidden(QAccessibleInterface *iface, QStringList *out, int depth = 0)
{
    if (!iface || depth > 200)
        return;
    if (auto *item = qobject_cast<QQuickItem *>(iface->object())) {
        bool hidden = !item->isVisible();
        for (const QQuickItem *i = item; i && !hidden; i = i->parentItem())
            hidden = qFuzzyIsNull(i->opacity());
        if (hidden) {
            out->append(u"a hidden node in the tree: %1 \"%2\""_s.arg(
                QLatin1String(QMetaEnum::fromType<QAccessible::Role>().valueToKey(iface->role())),
                iface->text(QAccessible::Name)));
            return;
        }
    }
    for (int i = 0; i < iface->childCount(); ++i)
        collectHidden(iface->child(i), out, depth + 1);
}

} // namespace

QStringList hiddenInTree(QQuickWindow *window)
{
    QStringList found;
    collectHidden(QAccessible::queryAccessibleInterface(window), &found);
    return found;
}

// The names of the window's items that Tab stops at: a text among them (one the user can
// select) takes the focus, and may say so.
static QSet<QString> tabStopNames(QQuickWindow *window)
{
    QSet<QString> names;
    for (QQuickItem *item : itemsOf(window)) {
        if (!item->activeFocusOnTab() || !item->isVisible())
            continue;
        if (QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(item))
            names.insert(normalised(iface->text(QAccessible::Name)));
    }
    return names;
}

QSet<QString> shownTexts(QQuickWindow *window)
{
    QSet<QString> texts;
    const QRectF windowRect(0, 0, window->width(), window->height());
    for (QQuickItem *item : itemsOf(window)) {
        // Text items and text edits, read-only ones too (a sentence the user can select); a
        // password field's bullets are a text input's, not counted.
        if ((!item->inherits("QQuickText") && !item->inherits("QQuickTextEdit")) || !isSeen(item, windowRect))
            continue;
        const QObject *attached = attachedOf(item);
        // Styled text is read as what it shows, not as its markup.
        const QString raw = item->property("text").toString();
        const int format = item->property("textFormat").toInt();
        const bool styled = format == Qt::RichText || format == 4 /* Text.StyledText */
                            || (format == Qt::AutoText && Qt::mightBeRichText(raw));
        const QString text = normalised(styled ? QTextDocumentFragment::fromHtml(raw).toPlainText() : raw);
        if (text.isEmpty() || isMasked(text) || (attached && attached->property("ignored").toBool()))
            continue;
        texts.insert(text);
    }
    return texts;
}

QList<const Node *> Node::all() const
{
    QList<const Node *> nodes{this};
    for (const Node &c : children)
        nodes.append(c.all());
    return nodes;
}

std::optional<Node> readTree(QString *error)
{
    QProcess walker;
    // Debian's own interpreter, where python3-pyatspi is installed.
    walker.setProgram(u"/usr/bin/python3"_s);
    walker.setArguments({QStringLiteral(CORVEL_ATSPI_WALKER), QString::number(QCoreApplication::applicationPid())});
    QSignalSpy finished(&walker, &QProcess::finished);
    walker.start();
    // The bridge answers the walker from this thread's event loop, so wait in it.
    if (!walker.waitForStarted(10000) || !finished.wait(120000)) {
        walker.kill();
        walker.waitForFinished();
        *error = u"the accessibility tree could not be read: "_s + walker.errorString();
        return std::nullopt;
    }
    const QByteArray err = walker.readAllStandardError();
    if (walker.exitStatus() != QProcess::NormalExit || walker.exitCode() != 0) {
        *error = u"the accessibility tree could not be read: "_s + QString::fromUtf8(err);
        return std::nullopt;
    }
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(walker.readAllStandardOutput(), &parse);
    if (!doc.isObject()) {
        *error = u"the walker's answer is not JSON: "_s + parse.errorString();
        return std::nullopt;
    }
    return nodeFrom(doc.object());
}

const Node *windowNode(const Node &app, const QQuickWindow *window)
{
    for (const Node &w : app.children) {
        if (w.name == window->title())
            return &w;
    }
    return app.children.size() == 1 ? &app.children.first() : nullptr;
}

QStringList faults(QQuickWindow *window, const Node &node, const QSet<QString> &shownBefore)
{
    if (qEnvironmentVariableIntValue("CORVEL_ACCESSIBILITY_DUMP") == 1)
        dump(node);
    QStringList found;
    const QList<const Node *> nodes = node.all();
    QStringList spoken;
    // Headings by name, hidden ones too (a hidden node is a fault of its own): a reader that
    // lists a window's headings lists both.
    QHash<QString, int> headings;
    for (const Node *n : nodes) {
        if (n->role == u"heading"_s && !n->name.trimmed().isEmpty() && ++headings[normalised(n->name)] == 2)
            found.append(u"a heading read twice: \"%1\""_s.arg(n->name));
    }
    // What is hidden is not in the tree (what is only scrolled out of the window is: a reader
    // goes on to it; Qt reads it as neither visible nor showing, so the items behind the tree
    // tell them apart).
    found.append(hiddenInTree(window));
    // One node has the keyboard focus, not the scopes around it too; a text reads as focusable
    // only while it has the focus.
    int focused = 0;
    const QSet<QString> tabStops = tabStopNames(window);
    for (const Node *n : nodes) {
        if (!n->has(u"showing"_s))
            continue;
        if (n->has(u"focused"_s) && ++focused == 2)
            found.append(u"more than one node reads as focused"_s);
        if (kTextRoles.contains(n->role) && n->has(u"focusable"_s) && !n->has(u"focused"_s)
            && !tabStops.contains(normalised(n->name)))
            found.append(u"a text reads as focusable: %1"_s.arg(describe(*n)));
    }
    for (const Node *n : nodes) {
        // What is scrolled out of the window is read where it is shown.
        if (!n->has(u"showing"_s))
            continue;
        if (isInteractive(*n) && n->name.trimmed().isEmpty()) {
            QStringList inside;
            for (const Node &c : n->children)
                inside.append(describe(c));
            found.append(u"an interactive node without a name: %1 (description \"%2\", holding %3)"_s.arg(
                describe(*n), n->description, inside.join(u", "_s)));
        }
        if (isInteractive(*n)) {
            for (const Node &c : n->children) {
                if (c.role == u"label"_s && !c.name.isEmpty() && n->name.contains(c.name, Qt::CaseInsensitive))
                    found.append(u"a label read twice, inside %1: \"%2\""_s.arg(describe(*n), c.name));
            }
        }
        if (n->role == u"heading"_s && n->name.trimmed().isEmpty())
            found.append(u"a heading without a name"_s);
        if (n->role == u"page tab list"_s && n->name.trimmed().isEmpty())
            found.append(u"a group of tabs or choices without a name"_s);
        for (const QString &s : {n->name, n->description, n->text}) {
            if (!s.isEmpty())
                spoken.append(normalised(s));
        }
    }

    // Every text the window showed all through the reading reaches the tree (a countdown that
    // ticked meanwhile was read with its earlier value).
    QStringList texts = shownTexts(window).intersect(shownBefore).values();
    texts.sort();
    for (const QString &text : std::as_const(texts)) {
        const bool heard = std::any_of(spoken.cbegin(), spoken.cend(), [&](const QString &s) { return s.contains(text); });
        if (!heard)
            found.append(u"a shown text is not in the tree: \"%1\""_s.arg(text));
    }

    const QRectF windowRect(0, 0, window->width(), window->height());
    for (QQuickItem *item : itemsOf(window)) {
        // Every disabled control reads as disabled.
        if (!item->isEnabled() && isSeen(item, windowRect)) {
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(item);
            if (!iface)
                continue;
            const QString name = iface->text(QAccessible::Name);
            if (name.isEmpty())
                continue;
            for (const Node *n : nodes) {
                if (n->name == name && isInteractive(*n) && (n->has(u"enabled"_s) || n->has(u"sensitive"_s)))
                    found.append(u"a disabled control reads as enabled: %1"_s.arg(describe(*n)));
            }
        }
    }
    found.removeDuplicates();
    return found;
}

QStringList sameReadings(const Node &node)
{
    QMap<QStringList, int> readings;
    for (const Node *n : node.all()) {
        if (n->has(u"showing"_s) && isInteractive(*n) && !n->name.trimmed().isEmpty())
            ++readings[{n->role, n->name, n->description}];
    }
    QStringList found;
    for (auto it = readings.cbegin(); it != readings.cend(); ++it) {
        if (it.value() > 1)
            found.append(u"%1 controls read alike: %2 \"%3\" (description \"%4\")"_s.arg(it.value()).arg(
                it.key().at(0), it.key().at(1), it.key().at(2)));
    }
    return found;
}

QStringList check(QQuickWindow *window)
{
    // The last changes are drawn (and their accessibility updates sent) before the tree is read.
    QTest::qWait(50);
    const QSet<QString> shownBefore = shownTexts(window);
    QString error;
    const std::optional<Node> app = readTree(&error);
    if (!app)
        return {error};
    const Node *node = windowNode(*app, window);
    if (!node)
        return {u"the window \"%1\" is not in the accessibility tree"_s.arg(window->title())};
    return faults(window, *node, shownBefore);
}

QString describeFocus(QQuickWindow *window)
{
    QQuickItem *item = window->activeFocusItem();
    if (!item)
        return u"nothing"_s;
    QString text = QString::fromLatin1(item->metaObject()->className());
    if (!item->objectName().isEmpty())
        text += u" \""_s + item->objectName() + u'"';
    if (QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(item))
        text += u" named \""_s + iface->text(QAccessible::Name) + u'"';
    return text;
}

bool isInSight(const QQuickItem *item)
{
    if (!item || !item->window())
        return false;
    const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    QList<QRectF> views{QRectF(0, 0, item->window()->width(), item->window()->height())};
    for (const QQuickItem *p = item->parentItem(); p; p = p->parentItem()) {
        if (p->clip())
            views.append(p->mapRectToScene(QRectF(0, 0, p->width(), p->height())));
    }
    constexpr qreal slack = 0.5;
    return std::all_of(views.cbegin(), views.cend(), [&](const QRectF &v) {
        const bool fitsHeight = box.height() <= v.height();
        const bool fitsWidth = box.width() <= v.width();
        return box.top() >= v.top() - slack && box.left() >= v.left() - slack
            && (fitsHeight ? box.bottom() <= v.bottom() + slack : box.top() < v.bottom() - 1)
            && (fitsWidth ? box.right() <= v.right() + slack : box.left() < v.right() - 1);
    });
}

QString tabOutOfSight(QQuickWindow *window, int limit)
{
    QQuickItem *first = nullptr;
    for (int i = 0; i < limit; ++i) {
        QTest::keyClick(window, Qt::Key_Tab);
        QQuickItem *focused = window->activeFocusItem();
        if (!isInSight(focused))
            return describeFocus(window) + u" is out of sight"_s;
        if (focused == first)
            break;
        if (!first)
            first = focused;
    }
    return {};
}

} // namespace accessibility
