#!/bin/sh
# Runs a test in a private mount namespace when root, so the mounts it makes are
# seen by nothing else on the machine; as another user it runs as it is (the
# tests that need the mounts then skip).
if [ "$(id -u)" = 0 ]; then
    exec unshare -m --propagation private "$@"
fi
exec "$@"
