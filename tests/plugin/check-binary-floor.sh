#!/usr/bin/env bash
# Release check: a shipped binary loads on every system from the glibc floor up.
#   check-binary-floor.sh --max-glibc 2.35 --allow "libc.so.6 libm.so.6 ..." BINARY...
# Fails, naming the symbol or library, when a binary
#  - needs a glibc symbol version newer than the floor (or glibc's private ones),
#  - needs any libstdc++ or libgcc_s version (the C++ runtime has to be linked in),
#  - needs a library outside the allow-list.
# Reads the version needs (.gnu.version_r, what the loader checks) and the dynamic symbols
# (which symbol asks for the version), so both are named.
set -euo pipefail

max_glibc=""
allowed=""
while [ $# -gt 0 ]; do
  case "$1" in
  --max-glibc) max_glibc="$2"; shift 2 ;;
  --allow) allowed="$2"; shift 2 ;;
  --) shift; break ;;
  -*) echo "unknown option: $1" >&2; exit 2 ;;
  *) break ;;
  esac
done
if [ -z "$max_glibc" ] || [ -z "$allowed" ] || [ $# -eq 0 ]; then
  echo "usage: $0 --max-glibc VERSION --allow \"LIB...\" BINARY..." >&2
  exit 2
fi

# Is version $1 newer than version $2 (dotted numbers)?
newer() { [ "$1" != "$2" ] && [ "$(printf '%s\n%s\n' "$1" "$2" | sort -V | tail -n 1)" = "$1" ]; }

# The symbols that ask for version $2 in binary $1, for the message (the first few of many).
symbols_of() {
  objdump -T "$1" | awk -v v="($2)" '$0 ~ /\*UND\*/ { for (i = 1; i < NF; i++) if ($i == v) print $NF }' |
    sort -u | awk '{ n++; if (n <= 4) names = names (n > 1 ? " " : "") $0 }
                   END { if (n > 4) names = names " and " n - 4 " more"; print names }'
}

failed=0
for bin in "$@"; do
  name=$(basename "$bin")
  if [ ! -f "$bin" ]; then
    echo "$name: no such binary: $bin"
    failed=1
    continue
  fi
  problems=()

  needed=$(readelf -d -W "$bin" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  for lib in $needed; do
    case " $allowed " in
    *" $lib "*) ;;
    *) problems+=("needs $lib, which is not on the list of system libraries") ;;
    esac
  done

  # Version needs, one "library version" pair a line.
  needs=$(readelf -V -W "$bin" | awk '
    /^Version needs section/ { inside = 1; next }
    /^Version (symbols|definition) section/ { inside = 0 }
    inside && /File:/ { for (i = 1; i <= NF; i++) if ($i == "File:") file = $(i + 1) }
    inside && /Name:/ { for (i = 1; i <= NF; i++) if ($i == "Name:") print file, $(i + 1) }')
  highest=""
  while read -r lib version; do
    [ -n "$version" ] || continue
    case "$version" in
    GLIBC_[0-9]*)
      number=${version#GLIBC_}
      if newer "$number" "$max_glibc"; then
        problems+=("$(symbols_of "$bin" "$version") needs $version from $lib, newer than $max_glibc")
      fi
      if [ -z "$highest" ] || newer "$number" "$highest"; then highest=$number; fi
      ;;
    GLIBC_*)
      problems+=("$(symbols_of "$bin" "$version") needs $version from $lib")
      ;;
    GLIBCXX_* | CXXABI_* | GCC_*)
      problems+=("$(symbols_of "$bin" "$version") needs $version from $lib: the C++ runtime must be linked in")
      ;;
    esac
  done <<<"$needs"

  if [ ${#problems[@]} -gt 0 ]; then
    for p in "${problems[@]}"; do echo "$name: $p"; done
    failed=1
  else
    echo "$name: ok, highest glibc version ${highest:-none}, needs $(echo $needed)"
  fi
done
exit $failed
