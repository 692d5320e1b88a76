#!/usr/bin/env bash
# The plugin must not hand the library's global operator new and delete to
# libstdc++: in a C application libstdc++ arrives with the plugin, and if the
# library came first in the plugin's scope, every C++ plugin of the process
# would get zero-filled blocks, null for size 0 and null instead of bad_alloc.
#
#   scope-check.sh PROBE PLUGIN
set -euo pipefail
probe="$1" plugin="$2"
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
LD_DEBUG=bindings LD_DEBUG_OUTPUT="$log" "$probe" "$plugin"
cat "$log".* >"$log" && rm -f "$log".*
operators='`(_Znwm|_Znam|_ZdlPv|_ZdaPv)'"'"
if grep -E "to [^ ]*libvornswprocessalgo\.so[^ ]* \[0\]: normal symbol $operators" "$log" >&2; then
  echo "scope-check: the library's global operators were bound for other objects" >&2
  exit 1
fi
# The check means something only if libstdc++ was loaded and bound its own.
grep -Eq "binding file [^ ]*libstdc\+\+\.so[^ ]* \[0\] to [^ ]*libstdc\+\+\.so[^ ]* \[0\]: normal symbol $operators" \
  "$log" || { echo "scope-check: libstdc++ did not bind its operators to itself" >&2; exit 1; }
