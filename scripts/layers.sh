#!/usr/bin/env bash
# The layer check. Fails on an include, in any of its forms, that
# - names a folder its own folder does not build on (layers.txt),
# - names another folder's private header (*_internal.h),
# - names a system header outside platform/ (above it only the C++ standard
#   library, without <cerrno> and <csignal>: errors and signals are the
#   platform's),
# - or, from program code, the test-only platform/testing.h.
# Usage: scripts/layers.sh [root]   (the root defaults to this checkout)
set -euo pipefail
root=$(cd "${1:-$(dirname "$0")/..}" && pwd)
cd "$root"

# The folders and what each reaches through the edge table.
declare -A below=([platform]="")
while IFS= read -r line; do
  [[ $line =~ ^([a-z_]+):(.*)$ ]] || continue
  below[${BASH_REMATCH[1]}]=${BASH_REMATCH[2]}
done < layers.txt
declare -A reach
reach_of() {
  local dir=$1 out="" d
  for d in ${below[$dir]}; do out+=" $d $(reach_of "$d")"; done
  echo "$out"
}
for dir in "${!below[@]}"; do reach[$dir]=" $(reach_of "$dir" | tr -s ' ') "; done

standard=" algorithm any array atomic barrier bit bitset cassert ccomplex cctype cfenv cfloat charconv chrono
  cinttypes ciso646 climits clocale cmath codecvt compare complex concepts condition_variable coroutine cstdarg
  cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype deque exception execution expected filesystem
  format forward_list fstream functional future initializer_list iomanip ios iosfwd iostream istream iterator
  latch limits list locale map memory memory_resource mutex new numbers numeric optional ostream queue random
  ranges ratio regex scoped_allocator semaphore set shared_mutex source_location span sstream stack stdexcept
  stop_token streambuf string string_view syncstream system_error thread tuple type_traits typeindex typeinfo
  unordered_map unordered_set utility valarray variant vector version "
standard=" $(echo $standard) "

bad=0
fail() { echo "$1" >&2; bad=1; }
include_re='^[[:space:]]*#[[:space:]]*include[[:space:]]*([<"])([^">]+)[">]'
dirs=()
for dir in "${!below[@]}"; do [ -d "$dir" ] && dirs+=("$dir"); done
while IFS= read -r line; do
  file=${line%%:*} rest=${line#*:}
  num=${rest%%:*} text=${rest#*:}
  [[ $text =~ $include_re ]] || continue
  kind=${BASH_REMATCH[1]} name=${BASH_REMATCH[2]} target="" dir=${file%%/*}
  # Where the include leads: one of our files, or a system header.
  if [ "$kind" = '"' ] && [ -e "${file%/*}/$name" ]; then
    target="${file%/*}/$name"
  elif [ -e "$name" ]; then
    target=$name
  fi
  if [[ $target == *..* || $target == ./* || $target == */./* ]]; then
    target=$(realpath -m --relative-to="$root" "$target")
  fi
  where="$file:$num: $dir/ includes $name"
  if [ -z "$target" ]; then
    if [ "$dir" != platform ] && [[ $standard != *" $name "* ]]; then
      fail "$where: a system header outside platform/"
    fi
    continue
  fi
  to=${target%%/*}
  [ -n "${below[$to]+x}" ] || continue
  if [ "$to" != "$dir" ] && [[ ${reach[$dir]} != *" $to "* ]]; then
    fail "$where: $dir/ does not build on $to/"
  fi
  if [ "$to" != "$dir" ] && [[ $target == *_internal.h ]]; then
    fail "$where: another folder's private header"
  fi
  if [[ $target == platform/testing* ]] && [[ $file != platform/testing* ]]; then
    fail "$where: program code includes the test-only platform/testing.h"
  fi
done < <(grep -rnE --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include' "${dirs[@]}")
if [ "$bad" != 0 ]; then
  echo "Layer check failed; the folders and what each builds on are in layers.txt" >&2
  exit 1
fi
echo "Layer check passed"
