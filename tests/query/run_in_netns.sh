#!/usr/bin/env bash
# Runs a test program inside a private network namespace that has only a
# loopback interface, with ICMP datagram sockets allowed for every group
# (net.ipv4.ping_group_range), so that the unprivileged echo path is tested
# whatever the host allows.  Nothing can leave the machine from in there.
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
export SV_ICMP_REQUIRE_DATAGRAM=1 SV_ICMP_PRIVATE_NETNS=1
exec "$@"
'
exec unshare "${unshare_options[@]}" bash -c "$inside" run_in_netns "$@"
