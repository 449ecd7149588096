#include "hubtabs/hubrolessection.h"

#include "hubpage/hubgates.h"
#include "hubpage/hubpagemodel.h"

using namespace Qt::StringLiterals;

HubRolesSection::HubRolesSection(QObject *parent) : QObject(parent), m_card(new HubRolesCardModel(this)) { }

void HubRolesSection::setPage(HubPageModel *page)
{
    if (page == m_page)
        return;
    disconnect(m_gates);
    m_page = page;
    HubRolesCardModel::Callbacks callbacks;
    if (page) {
        m_gates = connect(page, &HubPageModel::gatesChanged, this, &HubRolesSection::feed);
        // The page's changes outlive the card; a page that has gone has nothing to send with.
        const QPointer<HubPageModel> p(page);
        using Sentence = HubRolesCardModel::Sentence;
        const auto noPage = []() -> QCoro::Task<Sentence> { co_return u"Corvel has no access saved for this hub."_s; };
        callbacks.save = [p, noPage](HubRole role, QStringList permissions) {
            return p ? p->saveRole(std::move(role), std::nullopt, std::move(permissions)) : noPage();
        };
        callbacks.rename = [p, noPage](HubRole role, QString name) {
            return p ? p->saveRole(std::move(role), std::move(name), std::nullopt) : noPage();
        };
        callbacks.create = [p, noPage](QString name) { return p ? p->addRole(std::move(name)) : noPage(); };
        callbacks.remove = [p, noPage](HubRole role) { return p ? p->removeRole(std::move(role)) : noPage(); };
    }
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
    m_card->setCatalog(inputs.permissionCatalog);
    m_card->setCanManage(hubgates::holds(inputs, u"role.manage"_s));
    m_card->setRoles(inputs.access ? inputs.access->allRoles() : QList<HubRole>());
}
