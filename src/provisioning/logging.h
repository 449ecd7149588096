#pragma once

#include <QLoggingCategory>

// Pi discovery and card provisioning: disks, cards, the LAN and the first boot.
// Never logs a Wi-Fi passphrase or key.
Q_DECLARE_LOGGING_CATEGORY(lcProvisioning)
