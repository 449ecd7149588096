/*
 * Defines the install logging category, which logging rules address as "corvel.install".
 */
#include "install/logging.h"

Q_LOGGING_CATEGORY(lcInstall, "corvel.install")
