#!/bin/sh
# Runs a test that talks UDP inside a private network namespace holding only loopback, where
# the machine allows one, so that no datagram can leave the machine whatever the test sends;
# the test sees K500_PRIVATE_NET=1 there. Elsewhere it runs on the host's loopback and says so.
if command -v unshare >/dev/null && command -v ip >/dev/null; then
    for how in -n -rn; do
        if unshare $how true 2>/dev/null; then
            exec unshare $how sh -c 'ip link set lo up && K500_PRIVATE_NET=1 exec "$@"' sh "$@"
        fi
    done
fi
echo "netns-run: no private network namespace here; running on the host's loopback" >&2
exec "$@"
