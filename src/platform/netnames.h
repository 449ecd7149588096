#pragma once

#include <QString>

// Whether `host` can name a machine for Corvel, over HTTP and SSH alike: a DNS name (labels of
// letters, digits, "-" and "_", none starting or ending with "-", at most 63 characters each and
// 253 in all, an optional final dot), an IPv4 literal, or an IPv6 literal with an optional zone
// of letters, digits, "_" and ".". Nothing else passes, so no host text can carry a user, a
// port, a path or an option into a URL or a command line.
bool isValidHostName(const QString &host);
