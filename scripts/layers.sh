#!/usr/bin/env bash
# Fails on any include that points up the layer order, on a system header
# (Qt, SQLite, POSIX, keyring, libsodium) outside platform/, and on program
# code that includes the test-only platform/testing.h.
set -euo pipefail
cd "$(dirname "$0")/.."

layers=(platform core net controls tree ftp settings transfer panes app)
declare -A rank
for i in "${!layers[@]}"; do rank[${layers[$i]}]=$i; done

system='^#include <(Q|qt|sqlite3|sodium|unistd|fcntl|poll|dirent|pwd|signal|pthread|netdb|termios|sys/|netinet/|arpa/)'
bad=0
for dir in "${layers[@]}"; do
  [ -d "$dir" ] || continue
  while IFS= read -r file; do
    while IFS= read -r line; do
      num=${line%%:*}
      text=${line#*:}
      if [[ $text =~ ^#include\ \"([a-z_]+)/ ]]; then
        target=${BASH_REMATCH[1]}
        if [ -n "${rank[$target]+x}" ] && [ "${rank[$target]}" -gt "${rank[$dir]}" ]; then
          echo "$file:$num: $dir/ includes $target/, which lies above it" >&2
          bad=1
        fi
        if [[ $text == *'"platform/testing'* ]] && [[ $file != platform/testing* ]]; then
          echo "$file:$num: program code includes the test-only platform/testing.h" >&2
          bad=1
        fi
      fi
      if [ "$dir" != platform ] && [[ $text =~ $system ]]; then
        echo "$file:$num: a system header outside platform/" >&2
        bad=1
      fi
    done < <(grep -n '^#include' "$file" || true)
  done < <(find "$dir" -name '*.h' -o -name '*.cpp')
done
if [ "$bad" != 0 ]; then
  echo "Layer check failed; the order, bottom to top: ${layers[*]}" >&2
  exit 1
fi
echo "Layer check passed: ${layers[*]}"
