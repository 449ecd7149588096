#pragma once

#include <QLoggingCategory>

// Remote install: local programs, SSH sign-in, remote scripts. Never logs a password.
Q_DECLARE_LOGGING_CATEGORY(lcInstall)
