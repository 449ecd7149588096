#pragma once

#include <QLoggingCategory>

// The app shell's one logging category ("corvel.shell").
Q_DECLARE_LOGGING_CATEGORY(lcShell)
