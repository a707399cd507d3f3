#!/usr/bin/env bash
# The layer check on tests/layercheck/tree, a small tree that keeps every
# rule (peers including each other, the window side using platform/wx/ and
# wxWidgets, tests including shared harnesses, multi-line link calls, an
# include named in a comment), and on copies of it that each break one rule
# by one added line: the check must pass on the tree and fail on each copy,
# naming the file, the line and the include or library.
# Usage: check_layers_test.sh <scripts/check_layers.sh>
set -uo pipefail
check=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

out=$(bash "$check" "$here/tree" 2>&1)
if [ $? -ne 0 ]; then
  echo "FAIL: the tree that keeps the rules was refused:"; echo "$out"; failed=1
fi

# file | line added at its end (\n starts a further line) | the fault the check
# must print, with @ standing for the number of the added line that is at fault
cases=(
  'core/records.cpp|#include "shell/mainframe.h"|core/records.cpp:@: includes "shell/mainframe.h": shell/ is above core/'
  'core/neighbours/views.h|#include "filters/events.h"|core/neighbours/views.h:@: includes "filters/events.h": filters/ is above core/'
  'core/x.cpp|#  include "query/netsocket.h"|core/x.cpp:@: includes "query/netsocket.h": query/ is above core/'
  'platform/canvas.h|#include "core/colorutil.h"|platform/canvas.h:@: includes "core/colorutil.h": core/ is above platform/'
  'platform/wx/window.h|#include "controls/listctrl.h"|platform/wx/window.h:@: includes "controls/listctrl.h": controls/ is above platform/wx/'
  'query/refreshjob.cpp|#include "controls/listctrl.h"|query/refreshjob.cpp:@: includes "controls/listctrl.h": controls/ is above query/'
  'controls/listctrl.cpp|#include "shell/app.h"|controls/listctrl.cpp:@: includes "shell/app.h": shell/ is above controls/'
  'platform/paths.cpp|#include "platform/wx/window.h"|platform/paths.cpp:@: includes "platform/wx/window.h": only the window side uses platform/wx/'
  'core/records.cpp|#include "platform/wx/wxstring.h"|core/records.cpp:@: includes "platform/wx/wxstring.h": only the window side uses platform/wx/'
  'query/x.cpp|#include <wx/string.h>|query/x.cpp:@: includes <wx/string.h>: only the window side uses wxWidgets'
  'tests/core/records_test.cpp|#include "query/refreshjob.h"|tests/core/records_test.cpp:@: includes "query/refreshjob.h": query/ is above core/'
  'tests/platform/clock_test.cpp|#include "platform/wx/window.h"|tests/platform/clock_test.cpp:@: includes "platform/wx/window.h": only the window side uses platform/wx/'
  'core/CMakeLists.txt|target_link_libraries(sv_core PUBLIC sv_query)|core/CMakeLists.txt:@: links sv_query: query/ is above core/'
  'core/CMakeLists.txt|target_link_libraries(sv_core\n  PRIVATE sv_shell)|core/CMakeLists.txt:@: links sv_shell: shell/ is above core/'
  'platform/wx/CMakeLists.txt|target_link_libraries(sv_platform_wx PUBLIC sv_controls)|platform/wx/CMakeLists.txt:@: links sv_controls: controls/ is above platform/wx/'
  'query/CMakeLists.txt|target_link_libraries(sv_query PUBLIC ${wxWidgets_LIBRARIES})|query/CMakeLists.txt:@: links ${wxWidgets_LIBRARIES}: only the window side uses platform/wx/'
  'platform/CMakeLists.txt|target_link_libraries(sv_platform PUBLIC sv_platform_wx)|platform/CMakeLists.txt:@: links sv_platform_wx: only the window side uses platform/wx/'
)

for c in "${cases[@]}"; do
  IFS='|' read -r file line expected <<<"$c"
  rm -rf "$work/tree" && cp -r "$here/tree" "$work/tree"
  mkdir -p "$work/tree/$(dirname "$file")"
  printf '%b\n' "$line" >>"$work/tree/$file"
  expected=${expected/@/$(wc -l <"$work/tree/$file")}
  out=$(bash "$check" "$work/tree" 2>/dev/null)
  rc=$?
  if [ $rc -ne 1 ] || [ "$out" != "$expected" ]; then
    printf 'FAIL: %s gained %s\n  expected exit 1 and: %s\n  got exit %d and: %s\n' "$file" "$line" "$expected" $rc "$out"
    failed=1
  fi
done

[ $failed -eq 0 ] && echo "layer check: the tree passes, ${#cases[@]} broken copies fail"
exit $failed
