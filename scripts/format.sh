#!/usr/bin/env bash
# Formats the project's C and C++ sources (the files git tracks) with the
# committed .clang-format, in place.
#   scripts/format.sh           rewrite the files
#   scripts/format.sh --check   list the files that would change; fails if any
set -euo pipefail
cd "$(dirname "$0")/.."

check=no
case "${1:-}" in
  --check) check=yes ;;
  "") ;;
  *) echo "usage: $0 [--check]" >&2; exit 2 ;;
esac

scripts/ensure-packages.sh clang-format-14

mapfile -t files < <(git ls-files -- '*.c' '*.cpp' '*.h')
[ ${#files[@]} -gt 0 ] || { echo "format: no sources found" >&2; exit 1; }
if [ $check = yes ]; then
  changed=0
  for file in "${files[@]}"; do
    if ! clang-format-14 --style=file "$file" | cmp -s - "$file"; then
      echo "format: $file"
      changed=1
    fi
  done
  exit $changed
fi
clang-format-14 --style=file -i "${files[@]}"
echo "format: ${#files[@]} files formatted"
