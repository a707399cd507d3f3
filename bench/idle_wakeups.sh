#!/usr/bin/env bash
# Idle wake-ups of the program: starts the built program with settings of
# its own (not a first run, no splash), lets it settle, then counts the
# context switches of each of its threads over a span from
# /proc/<pid>/task/<tid>/status.  A thread that sleeps in a wait is switched
# out voluntarily once each time it waits again, so the voluntary count is
# its wake-ups (the window thread's also counts its waits for the X
# server's answers); the involuntary ones are preemptions, which follow the
# machine's load.  Needs a display:
#
#   xvfb-run -a -s "-screen 0 1280x1024x24" bench/idle_wakeups.sh build-asan/shell/Sorvenix [settle s] [span s]
set -euo pipefail

binary=$(realpath "${1:?the Sorvenix binary}")
settle=${2:-20}
span=${3:-10}

root=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$root"' EXIT
for folder in install home docs "docs/Sorvenix/Configuration Files" config data registry run; do
  mkdir -p "$root/$folder"
done
setting() {
  printf '\t\t<setting group="%s" id="%s" type="%s">\r\n\t\t\t<value>%s</value>\r\n\t\t</setting>\r\n' "$@"
}
{
  printf '<?xml version="1.0"?>\r\n<!DOCTYPE sorvenix-data>\r\n<sorvenix-data>\r\n\t<settings>\r\n'
  setting network ConnectionSpeed dword 56000  # a stored speed: not a first run
  setting misc ShowSplashscreen bool FALSE
  printf '\t</settings>\r\n</sorvenix-data>\r\n'
} >"$root/docs/Sorvenix/Configuration Files/Settings.xml"

cd "$root/install"
env HOME="$root/home" SV_DOCUMENTS_DIR="$root/docs" SV_REGISTRY_DIR="$root/registry" \
  XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data" XDG_RUNTIME_DIR="$root/run" \
  ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}" "$binary" >/dev/null 2>&1 &
pid=$!
sleep "$settle"
kill -0 "$pid"

# tid name voluntary involuntary, one line per thread
sample() {
  for task in /proc/"$pid"/task/*; do
    local tid=${task##*/} name switches
    name=$(tr ' ' '_' <"$task/comm" 2>/dev/null) || continue
    switches=$(awk '/^voluntary_ctxt/ { v = $2 } /^nonvoluntary_ctxt/ { n = $2 } END { print v, n }' \
      "$task/status" 2>/dev/null) || continue
    echo "$tid $name $switches"
  done | sort -n
}
before=$(sample)
sleep "$span"
after=$(sample)

echo "Context switches over $span s, voluntary (wake-ups) / involuntary (load: $(cut -d' ' -f1-3 /proc/loadavg))"
join <(echo "$before") <(echo "$after") | awk -v pid="$pid" -v span="$span" '
  { v = $6 - $3; n = $7 - $4; total += v; if ($1 == pid) window = v
    if (v + n > 0) printf "  %-8s %-16s %6d / %d%s\n", $1, $2, v, n, $1 == pid ? "  (window thread)" : "" }
  END { printf "wake-ups: window thread %d (%.1f a second); whole process %d (%.1f a second)\n",
               window, window / span, total, total / span }'
