#!/usr/bin/env bash
# The layer check against a copy of the program's folders with one fault
# planted at a time: each must fail the check, naming the planted file; the
# copy without a plant must pass.
set -euo pipefail
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/scripts"
cp "$src/scripts/layers.sh" "$work/scripts/"
cp "$src/layers.txt" "$work/"
cp -r "$src/resources" "$work/"
for dir in platform core net controls tree ftp settings transfer panes app; do
  mkdir -p "$work/$dir"
  find "$src/$dir" -maxdepth 1 \( -name '*.h' -o -name '*.cpp' \) -exec cp {} "$work/$dir/" \;
done
bash "$work/scripts/layers.sh" "$work" >/dev/null 2>&1 || { echo "the clean copy fails the check"; exit 1; }

# file | the planted include line | what it is
plants=(
  'ftp/planted.cpp|#  include "app/app.h"|an include spelled with blanks'
  'ftp/planted.cpp|#	include "app/app.h"|an include spelled with a tab'
  'ftp/planted.cpp|#include"app/app.h"|an include without a blank'
  'ftp/planted.cpp|#include "../app/app.h"|a relative path up'
  'ftp/planted.cpp|#include <app/app.h>|our header in angle brackets'
  'ftp/planted.h|#include "settings/settings.h"|a header of a folder above, from a header'
  'ftp/planted.cpp|#include "tree/tree.h"|the other side of the diamond'
  'tree/planted.cpp|#include "ftp/ftp.h"|the other side of the diamond, the other way'
  'net/planted.cpp|#include "../core/../ftp/ftp.h"|a relative path round about'
  'core/planted.cpp|#include "platform/window_internal.h"|another folder'"'"'s private header'
  'core/planted.cpp|#include "platform/testing.h"|the test-only header in program code'
  'panes/planted.cpp|#include <cerrno>|errno above the platform'
  'panes/planted.cpp|#include <ifaddrs.h>|a POSIX header'
  'panes/planted.cpp|#include <net/if.h>|a system header that shares a folder name'
  'settings/planted.cpp|#include <QString>|a Qt header'
  'transfer/planted.cpp|#include <sqlite3.h>|the SQLite header'
)
failed=0
for plant in "${plants[@]}"; do
  IFS='|' read -r file line what <<<"$plant"
  printf '%s\n' "$line" >"$work/$file"
  if out=$(bash "$work/scripts/layers.sh" "$work" 2>&1); then
    echo "not caught: $what ($file: $line)"; failed=1
  elif [[ $out != *"$file:1:"* ]]; then
    echo "caught, but not at the planted line: $what ($file: $line)"; echo "$out"; failed=1
  fi
  rm "$work/$file"
done
[ "$failed" = 0 ] && echo "every planted fault fails the layer check (${#plants[@]} forms)"
exit "$failed"
