#!/usr/bin/env bash
# Runs a test program inside a web in a box: a network namespace of its own whose loopback holds
# public-looking addresses of the documentation ranges and an "intranet" address, with host names
# of its own (one of them with both a public and a private address). Nothing inside reaches the
# machine's network, nor anything outside it. The program learns it runs inside from
# VIMBREL_WEB_IN_A_BOX=1; where no namespace can be made (not root, no ip), it runs outside with
# VIMBREL_WEB_IN_A_BOX set to the reason, and its tests say they skip.
set -uo pipefail

# Listing the tests needs no box.
for argument in "$@"; do
    if [ "$argument" = "--gtest_list_tests" ]; then
        exec "$@"
    fi
done

skip() {
    local why=$1
    shift
    VIMBREL_WEB_IN_A_BOX="skip: $why" exec "$@"
}
[ "$(id -u)" -eq 0 ] || skip "a network namespace needs root" "$@"
command -v ip > /dev/null || skip "ip (iproute2) is missing" "$@"

box="vimbrel-box-$$-$RANDOM"
cleanup() {
    ip netns del "$box" 2> /dev/null
    rm -rf "/etc/netns/$box"
}
trap cleanup EXIT
ip netns add "$box" 2> /dev/null || skip "ip netns add failed" "$@"
mkdir -p "/etc/netns/$box"
# The private address of the two-address name comes first: a fetch that may not reach it must
# pass it over for the public one.
cat > "/etc/netns/$box/hosts" << 'EOF'
127.0.0.1 localhost
::1 localhost
192.0.2.10 www.example.test
192.0.2.11 other.example.test
198.51.100.20 cdn.example.test
203.0.113.30 friend.example.test
10.20.30.40 intranet.example.test
10.20.30.40 dual.example.test
203.0.113.40 dual.example.test
EOF
ip -n "$box" link set lo up
for address in 192.0.2.10 192.0.2.11 198.51.100.20 203.0.113.30 203.0.113.40 10.20.30.40; do
    ip -n "$box" addr add "$address/32" dev lo
done
ip netns exec "$box" env VIMBREL_WEB_IN_A_BOX=1 "$@"
