/*
 * Defines the logging category that the desktop settings code reports under.
 */
#include "design/designlog.h"

Q_LOGGING_CATEGORY(lcDesign, "corvel.design")
