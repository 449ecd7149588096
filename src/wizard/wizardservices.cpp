/*
 * Keeps guarded pointers to the shared objects, which read null once those are destroyed.
 */
#include "wizard/wizardservices.h"

WizardServices::WizardServices(Shared shared, Pages pages, QObject *parent)
    : QObject(parent),
      m_hubStore(shared.hubStore),
      m_browser(shared.browser),
      m_localNetwork(shared.localNetwork),
      m_pages(std::move(pages))
{
}
