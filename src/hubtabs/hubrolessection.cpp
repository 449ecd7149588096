/*
 * Feeds the roles card from the page's gate inputs and turns its requests into hub calls. setPage
 * binds four callbacks to the page; each builds a call and a lead-in for sendRoleChange, which
 * waits for the session's client, sends, and gives back nothing or one sentence. When the page's
 * gates change, feed hands the card its catalog, rights and roles again.
 */
#include "hubtabs/hubrolessection.h"

#include "hubpage/hubgates.h"
#include "hubpage/hubpagemodel.h"
#include "hubpage/hubread.h"

using namespace Qt::StringLiterals;

namespace {

using Sentence = HubRolesSection::Sentence;

// One role change for `page`, bound to it: nothing when the hub took it or the page went (nobody
// is left to tell), else the lead-in and the failure's description.
template <typename Send>
QCoro::Task<Sentence> sendRoleChange(QPointer<HubPageModel> page, Send send, QString leadIn)
{
    QPointer<HubSession> session = page ? page->session() : nullptr;
    std::optional<HubAPIClient> client;
    if (session)
        client = co_await session->awaitClient(page);
    // The page may have gone during the wait. Testing it before the client keeps that case from
    // being reported as missing access; a page without a session does get that sentence.
    if (!page)
        co_return std::nullopt;
    if (!client)
        co_return u"Corvel has no access saved for this hub."_s;
    const HubFailureWording wording{leadIn, {}};
    const auto result = co_await sendHubChange(page.data(), *client, send, wording);
    if (!result.failed())
        co_return std::nullopt;
    co_return result.sentence;
}

} // namespace

QCoro::Task<Sentence> HubRolesSection::saveRole(QPointer<HubPageModel> page, HubRole role, std::optional<QString> name,
                                                std::optional<QStringList> permissions)
{
    const QString id = role.id;
    // Captures by value, since the call is made only after a wait. An absent name or permission
    // list marks the part this change does not set.
    const auto send = [id, name, permissions](const HubAPIClient &c) { return c.updateRole(id, name, permissions); };
    const QString leadIn = u"Corvel couldn't change "_s + role.name + u". "_s;
    co_return co_await sendRoleChange(page, send, leadIn);
}

QCoro::Task<Sentence> HubRolesSection::addRole(QPointer<HubPageModel> page, QString name)
{
    // A new role is created with an empty permission list.
    const auto send = [name](const HubAPIClient &c) { return c.createRole(name, QStringList()); };
    const QString leadIn = u"Corvel couldn't add that role. "_s;
    co_return co_await sendRoleChange(page, send, leadIn);
}

QCoro::Task<Sentence> HubRolesSection::removeRole(QPointer<HubPageModel> page, HubRole role)
{
    const QString id = role.id;
    const auto send = [id](const HubAPIClient &c) { return c.deleteRole(id); };
    const QString leadIn = u"Corvel couldn't remove "_s + role.name + u". "_s;
    co_return co_await sendRoleChange(page, send, leadIn);
}

HubRolesSection::HubRolesSection(QObject *parent) : QObject(parent), m_card(new HubRolesCardModel(this)) { }

void HubRolesSection::setPage(HubPageModel *page)
{
    if (page == m_page)
        return;
    // Without this, the former page's gatesChanged would go on calling feed after the switch.
    disconnect(m_gates);
    m_page = page;
    HubRolesCardModel::Callbacks callbacks;
    if (page) {
        m_gates = connect(page, &HubPageModel::gatesChanged, this, &HubRolesSection::feed);
        // The changes outlive the card and this section; a page that has gone has nothing to send with.
        const QPointer<HubPageModel> p(page);
        callbacks.save = [p](HubRole role, QStringList permissions) {
            return saveRole(p, std::move(role), std::nullopt, std::move(permissions));
        };
        callbacks.rename = [p](HubRole role, QString name) { return saveRole(p, std::move(role), std::move(name), std::nullopt); };
        callbacks.create = [p](QString name) { return addRole(p, std::move(name)); };
        callbacks.remove = [p](HubRole role) { return removeRole(p, std::move(role)); };
    }
    // With no page the callbacks are empty; the card tests each before calling it, so nothing is
    // sent.
    m_card->setCallbacks(std::move(callbacks));
    feed();
    emit pageChanged();
}

void HubRolesSection::feed()
{
    if (!m_page) {
        m_card->setRoles({});
        m_card->setCatalog({});
        m_card->setCanManage(false);
        return;
    }
    const HubGateInputs inputs = m_page->gateInputs();
    // Each setter returns early on an equal value, so feeding everything on each signal announces
    // only real changes. Without access the role list is empty, and setRoles then drops the
    // optimistic entries.
    m_card->setCatalog(inputs.permissionCatalog);
    m_card->setCanManage(hubgates::holds(inputs, u"role.manage"_s));
    m_card->setRoles(inputs.access ? inputs.access->allRoles() : QList<HubRole>());
}
