/*
 * Defines the logging category that the provisioning code writes to.
 */
#include "provisioning/logging.h"

Q_LOGGING_CATEGORY(lcProvisioning, "corvel.provisioning")
