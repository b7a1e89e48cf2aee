#!/usr/bin/env bash
# The layer check against a copy of the program's folders with one fault
# planted at a time: each must fail the check at the planted line; the copy
# without a plant must pass.
set -euo pipefail
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/scripts"
cp "$src/scripts/layers.py" "$work/scripts/"
cp "$src/layers.txt" "$src/CMakeLists.txt" "$work/"
cp -r "$src/resources" "$src/platform" "$work/"
for dir in $(sed -n 's/^\([a-z_]*\):.*/\1/p' "$src/layers.txt"); do cp -r "$src/$dir" "$work/"; done
# The test-only tree the program must not include.
mkdir -p "$work/tests/support" && cp "$src/tests/support/fixture.h" "$work/tests/support/"
check() { /usr/bin/python3 "$work/scripts/layers.py" "$work" 2>&1; }
check >/dev/null || { echo "the clean copy fails the check"; check; exit 1; }

# file | line of the fault in the planted text | the planted text (printf %b) | what it is
#   [| a second file | its text]   (written too: the file that pulls the first in)
# A plant on an existing file is added at its end.
plants=(
  'ftp/planted.cpp|1|#  include "app/app.h"|an include spelled with blanks'
  'ftp/planted.cpp|1|#\tinclude "app/app.h"|an include spelled with a tab'
  'ftp/planted.cpp|1|#include"app/app.h"|an include without a blank'
  'ftp/planted.cpp|1|#/* why */include "app/app.h"|an include with a comment after the #'
  'ftp/planted.cpp|1|%:include "app/app.h"|an include spelled with the digraph'
  'ftp/planted.cpp|1|#include \\\n"app/app.h"|a line-spliced include'
  'ftp/planted.cpp|2|#define F "settings/settings.h"\n#include F|a computed include'
  'ftp/planted.cpp|1|#include_next "app/app.h"|an #include_next'
  'ftp/planted.cpp|1|#include "../app/app.h"|a relative path up'
  'ftp/planted.cpp|1|#include <app/app.h>|our header in angle brackets'
  'ftp/planted.cpp|2|#if 0\n#include "app/app.h"\n#endif|an include inside a guarded block'
  'ftp/planted.h|1|#include "settings/settings.h"|a header of a folder above, from a header'
  'ftp/planted.cpp|1|#include "tree/tree.h"|the other side of the diamond'
  'tree/planted.cpp|1|#include "ftp/ftp.h"|the other side of the diamond, the other way'
  'net/planted.cpp|1|#include "../core/../ftp/ftp.h"|a relative path round about'
  'ftp/planted.inc|1|#include "app/app.h"|an include in a file of another ending|ftp/planted.cpp|#include "ftp/planted.inc"'
  'core/planted.cpp|1|#include "platform/window_internal.h"|another folder'"'"'s private header'
  'core/planted.cpp|1|#include "platform/window.cpp"|another folder'"'"'s source'
  'net/planted.h|1|#include "net/layer_internal.h"|a public header with its own folder'"'"'s private header'
  'platform/planted.h|1|#include <QString>|a Qt header in a public platform header'
  'platform/planted.inc|1|#include <QString>|a Qt header in a file a public platform header pulls in|platform/planted.h|#include "platform/planted.inc"'
  'core/planted.cpp|1|#include "platform/testing.h"|the test-only header in program code'
  'core/planted.cpp|1|#include "tests/support/fixture.h"|a test header in program code'
  'panes/planted.cpp|1|#include <cerrno>|errno above the platform'
  'panes/planted.cpp|1|#include <ifaddrs.h>|a POSIX header'
  'panes/planted.cpp|1|#include <net/if.h>|a system header that shares a folder name'
  'settings/planted.cpp|1|#include <QString>|a Qt header'
  'transfer/planted.cpp|1|#include <sqlite3.h>|the SQLite header'
  'tools/planted.cpp|1|#include "core/log.h"|a tool including a folder it does not build on'
  'tools/planted.cpp|1|#include <QString>|a Qt header in a tool'
  'CMakeLists.txt|1|target_link_libraries(bl_net PUBLIC bl_transfer)|a link going up'
  'CMakeLists.txt|3|set(planted bl_panes)\ntarget_link_libraries(bl_ftp\n  PRIVATE ${planted})|a link going up through a variable, over lines'
  'tools/CMakeLists.txt|1|target_link_libraries(datafile_dump PRIVATE bl_core)|a tool linking a folder it does not build on'
)
failed=0
for plant in "${plants[@]}"; do
  IFS='|' read -r file at text what other other_text <<<"$plant"
  before=0
  if [ -e "$work/$file" ]; then
    cp "$work/$file" "$work/$file.kept"
    before=$(wc -l <"$work/$file")
  fi
  printf '%b\n' "$text" >>"$work/$file"
  [ -z "$other" ] || printf '%b\n' "$other_text" >"$work/$other"
  expected="$file:$((before + at)):"
  if out=$(check); then
    echo "not caught: $what ($file: $text)"; failed=1
  elif [[ $out != *"$expected"* ]]; then
    echo "caught, but not at the planted line $expected: $what ($file: $text)"; echo "$out"; failed=1
  fi
  if [ -e "$work/$file.kept" ]; then mv "$work/$file.kept" "$work/$file"; else rm "$work/$file"; fi
  [ -z "$other" ] || rm "$work/$other"
done
[ "$failed" = 0 ] && echo "every planted fault fails the layer check (${#plants[@]} forms)"
exit "$failed"
