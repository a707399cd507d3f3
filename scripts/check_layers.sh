#!/usr/bin/env bash
# Layers run one way.  A file may include headers of its own folder and of
# the folders below it, and each folder's library may link only libraries of
# its own rank or below:
#
#   platform/ < core/ < query/ < controls/ < shell/, filters/, launch/, options/
#
# The last four are peers and may include and link each other: the shell is
# where the program is put together, so it starts the filters' and launch
# services and shows their windows.  platform/wx/ is the window side of
# platform/ and ranks with it, but only the window side (platform/wx/,
# controls/ and the peers) may include it or wxWidgets.  tests/<folder>/ is
# held to its folder's rule (tests/platformwx/ to platform/wx/'s), since each
# test links only its folder's library.
#
# Usage: check_layers.sh [root]   (root: the checkout by default)
# Prints one line per fault, naming the file and the include or library, and
# exits 1 when there is any.
set -euo pipefail
root=${1:-"$(dirname "$0")/.."}
cd "$root"

folders=(platform core query controls shell filters launch options)
tests=(tests/platform tests/platformwx tests/core tests/query tests/controls tests/shell tests/filters
       tests/launch tests/options)
present=()
for d in "${folders[@]}" "${tests[@]}"; do
  if [ -d "$d" ]; then present+=("$d"); fi
done
[ ${#present[@]} -gt 0 ] || { echo "check_layers: no source folders under $root" >&2; exit 2; }

# The rules, shared by both passes: layer() names the layer of a path,
# rank() orders layers, window() tells the window side.
rules='
function layer(path,   n, p) {
  n = split(path, p, "/")
  if (p[1] == "tests") { if (n < 3) return ""; if (p[2] == "platformwx") return "platform/wx"; path = substr(path, 7); n = split(path, p, "/") }
  if (p[1] == "platform" && n > 2 && p[2] == "wx") return "platform/wx"
  if (p[1] ~ /^(platform|core|query|controls|shell|filters|launch|options)$/ && n > 1) return p[1]
  return ""
}
function rank(l) {
  if (l == "platform" || l == "platform/wx") return 0
  if (l == "core") return 1
  if (l == "query") return 2
  if (l == "controls") return 3
  return 4
}
function window(l) { return l ~ /^(platform\/wx|controls|shell|filters|launch|options)$/ }
function check(file, line, what, target, own) {
  own = layer(file)
  if (own == "" || target == "") return
  if (rank(target) > rank(own))
    printf "%s:%d: %s: %s/ is above %s/\n", file, line, what, target, own
  else if (target == "platform/wx" && !window(own))
    printf "%s:%d: %s: only the window side uses platform/wx/\n", file, line, what
}
'

faults=$(
  find "${present[@]}" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.c' -o -name '*.cpp' \) -print0 |
    xargs -0 -r awk "$rules"'
      /^[ \t]*#[ \t]*include[ \t]*"/ {
        inc = $0; sub(/^[^"]*"/, "", inc); sub(/".*$/, "", inc)
        target = (inc ~ /^platform\/wx\//) ? "platform/wx" : layer(inc)
        check(FILENAME, FNR, "includes \"" inc "\"", target)
      }
      /^[ \t]*#[ \t]*include[ \t]*<wx\// {
        if (!window(layer(FILENAME)) && layer(FILENAME) != "") {
          inc = $0; sub(/^[^<]*</, "", inc); sub(/>.*$/, "", inc)
          printf "%s:%d: includes <%s>: only the window side uses wxWidgets\n", FILENAME, FNR, inc
        }
      }'

  for d in "${folders[@]}" platform/wx; do
    [ -f "$d/CMakeLists.txt" ] || continue
    awk "$rules"'
      function lib(name) {
        if (name == "sv_platform_wx" || name ~ /wxWidgets/) return "platform/wx"
        if (name ~ /^sv_(platform|core|query|controls|shell|filters|launch|options)$/) return substr(name, 4)
        return ""
      }
      # The words of one target_link_libraries call, which may span lines;
      # the first word is the target itself.
      /target_link_libraries[ \t]*\(/ { inside = 1; first = 1; sub(/.*target_link_libraries[ \t]*\(/, "") }
      inside {
        text = $0; done = sub(/\).*$/, "", text)
        n = split(text, w, /[ \t]+/)
        for (i = 1; i <= n; i++) {
          if (w[i] == "") continue
          if (first) { first = 0; continue }
          if (w[i] ~ /^(PUBLIC|PRIVATE|INTERFACE)$/) continue
          target = lib(w[i])
          if (target == "platform/wx" && w[i] ~ /wxWidgets/ && window(layer(FILENAME))) continue
          check(FILENAME, FNR, "links " w[i], target)
        }
        if (done) inside = 0
      }' "$d/CMakeLists.txt"
  done
)

if [ -n "$faults" ]; then
  echo "$faults"
  echo "check_layers: $(wc -l <<<"$faults") include(s) or link(s) against the layer order" >&2
  exit 1
fi
