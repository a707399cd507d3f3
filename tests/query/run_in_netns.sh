#!/usr/bin/env bash
# Runs a test program inside a private network namespace that has only a
# loopback interface, with ICMP datagram sockets allowed for every group
# (net.ipv4.ping_group_range), so that the unprivileged echo path is tested
# whatever the host allows.  Nothing can leave the machine from in there.
#
# Where veth pairs can be made, the namespace also gets one forwarding hop:
# the pair sv0 (10.200.0.1) and sv1 (10.200.0.2) with forwarding on and
# 10.201.0.0/24 routed through sv1, so that an echo to 10.201.0.1 with a
# time-to-live of 1 is answered "time exceeded" by the namespace itself.
# SV_ICMP_HOP_TARGET then names that address.
#
#   run_in_netns.sh PROGRAM [ARGUMENTS...]
#
# Exits 77 (ctest's skip code) when no namespace can be made here.
set -u

if [ $# -lt 1 ]; then
  echo "usage: $0 PROGRAM [ARGUMENTS...]" >&2
  exit 2
fi

skip() {
  echo "skipped: $*"
  exit 77
}

command -v unshare >/dev/null 2>&1 || skip "unshare (util-linux) is not installed"
command -v ip >/dev/null 2>&1 || skip "ip (iproute2) is not installed"

# Root makes a plain network namespace; anyone else first needs a user
# namespace in which they are root.
if [ "$(id -u)" -eq 0 ]; then
  unshare_options=(--net)
else
  unshare_options=(--map-root-user --net)
fi
unshare "${unshare_options[@]}" true 2>/dev/null || skip "this system does not let us make a network namespace"

inside='
set -u
ip link set lo up || { echo "cannot bring loopback up" >&2; exit 1; }
range=/proc/sys/net/ipv4/ping_group_range
# Inside a user namespace only the groups mapped into it may be named.
if ! echo "0 2147483647" > "$range" 2>/dev/null; then
  group=$(id -g)
  echo "$group $group" > "$range" || { echo "cannot widen $range" >&2; exit 1; }
fi
if ip link add sv0 type veth peer name sv1 2>/dev/null; then
  ip addr add 10.200.0.1/24 dev sv0 && ip addr add 10.200.0.2/24 dev sv1 &&
    ip link set sv0 up && ip link set sv1 up &&
    echo 1 > /proc/sys/net/ipv4/ip_forward &&
    # the echo comes back in on sv1 with a source address of our own
    for conf in all sv0 sv1; do
      echo 1 > /proc/sys/net/ipv4/conf/$conf/accept_local && echo 0 > /proc/sys/net/ipv4/conf/$conf/rp_filter
    done &&
    ip route add 10.201.0.0/24 via 10.200.0.2 dev sv0 &&
    export SV_ICMP_HOP_TARGET=10.201.0.1
fi
export SV_ICMP_REQUIRE_DATAGRAM=1 SV_ICMP_PRIVATE_NETNS=1
exec "$@"
'
exec unshare "${unshare_options[@]}" bash -c "$inside" run_in_netns "$@"
