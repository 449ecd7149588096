#include "hubpage/hubnameeditor.h"

#include "connection/hubstore.h"

#include "hubpage/hubpagemodel.h"
#include "hubpage/hubpagerules.h"
#include "records/people.h"

#include <QPointer>

using namespace Qt::StringLiterals;

HubNameEditor::HubNameEditor(HubPageModel *page) : QObject(page), m_page(page)
{
}

void HubNameEditor::setDraftName(const QString &text)
{
    const QString limited = hubpagerules::limitDraftName(text);
    if (limited == m_draftName && limited == text)
        return;
    m_draftName = limited;
    // Also when only the text typed was cut: the field shows the draft again.
    emit changed();
}

bool HubNameEditor::canSave() const
{
    return !m_inFlight && !hubpagerules::trimmedDraft(m_draftName).isEmpty();
}

void HubNameEditor::setState(bool renaming, bool inFlight, const QString &error)
{
    if (renaming == m_isRenaming && inFlight == m_inFlight && error == m_error)
        return;
    m_isRenaming = renaming;
    m_inFlight = inFlight;
    m_error = error;
    emit changed();
}

void HubNameEditor::begin()
{
    m_draftName = m_page->displayName();
    emit began();
    m_isRenaming = true;
    m_error.clear();
    emit changed();
}

void HubNameEditor::cancel()
{
    if (!m_inFlight)
        setState(false, false, {});
}

QCoro::Task<> HubNameEditor::save()
{
    QPointer<HubNameEditor> self(this);
    QPointer<HubSession> session = m_page->session();
    const QString trimmed = hubpagerules::trimmedDraft(m_draftName);
    if (trimmed.isEmpty() || m_inFlight || !session)
        co_return;
    const QString name = hubpagerules::nameToSend(trimmed);
    if (name == m_page->displayName()) {
        setState(false, false, {});
        co_return;
    }
    setState(true, true, {});
    const std::optional<HubAPIClient> client = co_await session->awaitClient(this);
    if (!self)
        co_return;
    if (!client) {
        setState(true, false, {}); // nothing to send it with: the editor stays open
        co_return;
    }
    // Named locals: GCC 12 destroys a lambda or braced temporary in a co_await expression twice.
    const auto send = [name](const HubAPIClient &c) { return c.renameHome(name); };
    const HubFailureWording failed{u"Corvel couldn't rename this hub. "_s, {}};
    // Sent for nobody: a rename runs to its end when the page goes (another hub selected), and
    // the saved hub still takes the name the hub answers with.
    const QPointer<HubStore> store = m_page->hubStore();
    const QString hubID = m_page->hubID();
    auto renamed = co_await sendHubChange(nullptr, *client, send, failed);
    if (!self) {
        if (renamed.answered())
            HubPageModel::renameSavedHub(store, hubID, renamed.value->name);
        co_return;
    }
    if (renamed.dropped())
        co_return;
    if (renamed.failed()) {
        setState(true, false, renamed.sentence);
        co_return;
    }
    m_page->applyHubName(renamed.value->name);
    setState(false, false, {});
}
