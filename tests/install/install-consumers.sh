#!/usr/bin/env bash
# Installs a build tree into a scratch prefix and builds the sample clients
# against it, as an integrator would.
#
#   install-consumers.sh install   BUILD_DIR PREFIX
#   install-consumers.sh cmake     PREFIX WORK_DIR CC CXX GENERATOR
#   install-consumers.sh pkgconfig PREFIX WORK_DIR CC CXX
#
# `cmake` and `pkgconfig` run the clients and check the log line the C
# client's rejected request writes to stderr; in trees of the host backend
# they also build and run the clients of the per-thread log sink. For a cross build,
# VORN_TOOLCHAIN_FILE is the toolchain file and VORN_RUN_PREFIX the emulator
# command that runs the clients; VORN_LOADER, the target's dynamic loader,
# lists a library's dependencies there instead of ldd.
set -euo pipefail
# No `producer | grep -q` below: grep -q exits at its first match, the
# producer may then die of SIGPIPE, and pipefail turns a match into a
# failure (more often the busier the machine). Outputs are captured first.

here="$(cd "$(dirname "$0")" && pwd)"
fail() { echo "install-consumers: $*" >&2; exit 1; }

list_libraries() {  # LIBRARY
  if [ -n "${VORN_LOADER:-}" ]; then
    ${VORN_RUN_PREFIX:-} "$VORN_LOADER" --list "$1"
  else
    ldd "$1"
  fi
}

# The line the host backend writes for the rejected null request.
expected_line='E/Vorn: [ERROR][SW_PROC] vornswprocess.cpp:32 SWAlgoProcess() Invalid input param'

run_clients() {  # DIR_WITH_BINARIES
  local dir="$1" log needed
  # A client records the library by its SONAME, not by the development link.
  needed="$(readelf -d "$dir/consumer_c")"
  grep -qF 'Shared library: [libvornswprocessalgo.so.1]' <<<"$needed" ||
    { echo "$needed" >&2; fail "C client does not need libvornswprocessalgo.so.1"; }
  log="$(mktemp)"
  # shellcheck disable=SC2086  # the prefix is a command with its arguments
  ${VORN_RUN_PREFIX:-} "$dir/consumer_c" 2>"$log" || { cat "$log" >&2; fail "C client failed"; }
  grep -qxF "$expected_line" "$log" || { cat "$log" >&2; fail "C client: log line missing"; }
  # shellcheck disable=SC2086
  ${VORN_RUN_PREFIX:-} "$dir/consumer_cpp" 2>"$log" || { cat "$log" >&2; fail "C++ client failed"; }
  if [ -n "${with_logsink:-}" ]; then
    # Of its two rejected requests, only the one made without a thread sink
    # may reach stderr.
    # shellcheck disable=SC2086
    ${VORN_RUN_PREFIX:-} "$dir/consumer_logsink" 2>"$log" ||
      { cat "$log" >&2; fail "log sink client failed"; }
    [ "$(cat "$log")" = "$expected_line" ] ||
      { cat "$log" >&2; fail "log sink client: stderr is not the one line without a sink"; }
    # shellcheck disable=SC2086
    ${VORN_RUN_PREFIX:-} "$dir/consumer_logsink_cpp" 2>"$log" ||
      { cat "$log" >&2; fail "log sink C++ client failed"; }
    [ ! -s "$log" ] || { cat "$log" >&2; fail "log sink C++ client: a line reached stderr"; }
  fi
  rm -f "$log"
}

mode="${1:-}"
case "$mode" in
  install)
    build="$2" prefix="$3"
    rm -rf "$prefix"
    cmake --install "$build" --prefix "$prefix" >/dev/null
    for f in lib/libvornswprocessalgo.so.1 include/vorn/swprocessalgo.h \
             include/vorn/swprocessalgo_version.h \
             share/doc/libvornswprocessalgo/LICENSE share/doc/libvornswprocessalgo/README.md \
             share/doc/libvornswprocessalgo/docs/tool.md \
             lib/cmake/VornSWProcessAlgo/VornSWProcessAlgoConfig.cmake \
             lib/cmake/VornSWProcessAlgo/VornSWProcessAlgoConfigVersion.cmake \
             lib/cmake/VornSWProcessAlgo/VornSWProcessAlgoTargets.cmake \
             lib/pkgconfig/vornswprocessalgo.pc; do
      [ -f "$prefix/$f" ] || fail "not installed: $f"
    done
    # The library under its SONAME, the name programs record and load, with
    # the development link that -lvornswprocessalgo finds pointing at it.
    library="$prefix/lib/libvornswprocessalgo.so.1"
    soname="$(readelf -d "$library" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')"
    [ "$soname" = libvornswprocessalgo.so.1 ] || fail "installed SONAME is '$soname'"
    [ -L "$prefix/lib/libvornswprocessalgo.so" ] &&
      [ "$(readlink "$prefix/lib/libvornswprocessalgo.so")" = libvornswprocessalgo.so.1 ] ||
      fail "lib/libvornswprocessalgo.so is not a link to libvornswprocessalgo.so.1"
    # Host backend: the platform library is installed beside the library and
    # found through RUNPATH $ORIGIN only; no build path may leak into it.
    # Its per-thread log sink is installed with it, for host builds only.
    library_dynamic="$(readelf -d "$library")"
    if grep -qF 'libvornhostplatform.so' <<<"$library_dynamic"; then
      for f in lib/libvornhostplatform.so include/vorn/logsink.h lib/pkgconfig/vornhostplatform.pc; do
        [ -f "$prefix/$f" ] || fail "not installed: $f"
      done
      grep -q 'VornSWProcessAlgo::vornhostplatform' \
        "$prefix/lib/cmake/VornSWProcessAlgo/VornSWProcessAlgoTargets.cmake" ||
        fail "the CMake package lacks VornSWProcessAlgo::vornhostplatform"
    else
      for f in include/vorn/logsink.h lib/pkgconfig/vornhostplatform.pc; do
        [ ! -e "$prefix/$f" ] || fail "installed without the host backend: $f"
      done
    fi
    # The GStreamer plugin, when built, goes to GStreamer's plugin folder and
    # finds the library one folder up.
    if [ -f "$build/lib/libgstvorn.so" ]; then
      plugin="$prefix/lib/gstreamer-1.0/libgstvorn.so"
      [ -f "$plugin" ] || fail "not installed: lib/gstreamer-1.0/libgstvorn.so"
      plugin_runpath="$(readelf -d "$plugin" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')"
      [ "$plugin_runpath" = '$ORIGIN/..:$ORIGIN' ] || fail "plugin RUNPATH is '$plugin_runpath'"
      plugin_libraries="$(list_libraries "$plugin")"
      if grep -qF 'not found' <<<"$plugin_libraries"; then
        echo "$plugin_libraries" >&2
        fail "the installed plugin does not find its libraries"
      fi
      grep -qF "libvornswprocessalgo.so.1 => $prefix/lib/gstreamer-1.0/../libvornswprocessalgo.so.1" \
        <<<"$plugin_libraries" || {
        echo "$plugin_libraries" >&2
        fail "the installed plugin does not load the installed library"
      }
    fi
    runpath="$(readelf -d "$library" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')"
    case ":$runpath:" in
      *':$ORIGIN:'*) ;;
      *) fail "installed RUNPATH '$runpath' lacks \$ORIGIN" ;;
    esac
    build_abs="$(cd "$build" && pwd)"
    case "$runpath" in
      *"$build_abs"*) fail "installed RUNPATH '$runpath' points into the build tree" ;;
    esac
    # One version everywhere: the pkg-config module's is the header's.
    pc_version="$(sed -n 's/^Version: *//p' "$prefix/lib/pkgconfig/vornswprocessalgo.pc")"
    grep -qxF "#define VORN_SWPROCESSALGO_VERSION_STRING \"$pc_version\"" \
      "$prefix/include/vorn/swprocessalgo_version.h" ||
      fail "the version header does not carry the pkg-config version $pc_version"
    # The tool, when the build has it: bin/vornswproc finds the library
    # through its RUNPATH alone, and runs where the build's machine does. Its
    # manual page comes with it, and its --version is the package's.
    if [ -f "$build/bin/vornswproc" ]; then
      tool="$prefix/bin/vornswproc"
      [ -x "$tool" ] || fail "not installed: bin/vornswproc"
      [ -f "$prefix/share/man/man1/vornswproc.1" ] || fail "not installed: share/man/man1/vornswproc.1"
      tool_runpath="$(readelf -d "$tool" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')"
      [ "$tool_runpath" = '$ORIGIN/../lib' ] || fail "bin/vornswproc RUNPATH is '$tool_runpath'"
      machine() { readelf -h "$1" | sed -n 's/^ *Machine: *//p'; }
      if [ "$(machine "$tool")" = "$(machine /bin/sh)" ]; then
        env -i PATH=/usr/bin:/bin "$tool" curve --gamma 1 --quiet >/dev/null ||
          fail "the installed bin/vornswproc does not run"
        tool_version="$(env -i PATH=/usr/bin:/bin "$tool" --version)"
        [ "$tool_version" = "vornswproc $pc_version" ] ||
          fail "vornswproc --version says '$tool_version', pkg-config $pc_version"
      fi
    fi
    # No installed file looks for libraries where it is run from: no empty or
    # relative element in any RPATH or RUNPATH.
    while IFS= read -r -d '' f; do
      [ "$(head -c 4 "$f" | od -An -c | tr -d ' ')" = '177ELF' ] || continue
      while IFS= read -r path; do
        [ -n "$path" ] || fail "${f#"$prefix"/} has an empty library search path"
        IFS=: read -r -a elements <<<"$path:"
        for element in "${elements[@]}"; do
          case "$element" in
            /* | '$ORIGIN' | '$ORIGIN/'* | '${ORIGIN}' | '${ORIGIN}/'*) ;;
            *) fail "${f#"$prefix"/} searches '$element' (empty or relative) for libraries" ;;
          esac
        done
      done < <(readelf -d "$f" | sed -n 's/.*(R\(UN\)\{0,1\}PATH).*\[\(.*\)\]/\2/p')
    done < <(find "$prefix" -type f -print0)
    # Neither internal headers nor test libraries belong to the installed tree.
    for f in include/vorn/hostplatform.h lib/libvornswprocessalgo_static.a; do
      [ ! -e "$prefix/$f" ] || fail "installed but private: $f"
    done
    ;;
  cmake)
    prefix="$2" work="$3" cc="$4" cxx="$5" generator="$6"
    rm -rf "$work"
    cross=()
    if [ -n "${VORN_TOOLCHAIN_FILE:-}" ]; then
      # A cross toolchain searches packages under its target roots only; name
      # the package folder itself.
      cross=(-DCMAKE_TOOLCHAIN_FILE="$VORN_TOOLCHAIN_FILE"
             -DVornSWProcessAlgo_DIR="$prefix/lib/cmake/VornSWProcessAlgo")
    fi
    cmake -S "$here/consumer" -B "$work" -G "$generator" -DCMAKE_BUILD_TYPE=Release "${cross[@]}" \
      -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
      -DCMAKE_C_FLAGS="-Wall -Wextra -Werror" -DCMAKE_CXX_FLAGS="-Wall -Wextra -Werror" >/dev/null
    cmake --build "$work" >/dev/null
    [ ! -f "$prefix/include/vorn/logsink.h" ] || with_logsink=1
    run_clients "$work"
    ;;
  pkgconfig)
    prefix="$2" work="$3" cc="$4" cxx="$5"
    command -v pkg-config >/dev/null || fail "pkg-config is not installed"
    rm -rf "$work" && mkdir -p "$work"
    export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
    pkg-config --exists vornswprocessalgo || fail "pkg-config does not find vornswprocessalgo"
    # pkg-config writes a space in a path as "\ "; read without -r takes it
    # as part of the word, as the shell would.
    # shellcheck disable=SC2162
    read -a flags <<<"$(pkg-config --cflags --libs vornswprocessalgo)"
    # shellcheck disable=SC2162
    read libdir <<<"$(pkg-config --variable=libdir vornswprocessalgo)"
    version="$(pkg-config --modversion vornswprocessalgo)"
    "$cc" -std=c11 -Wall -Wextra -Werror "$here/consumer/consumer.c" -o "$work/consumer_c" \
      -DVORN_EXPECTED_VERSION="\"$version\"" "${flags[@]}" -Wl,-rpath,"$libdir"
    "$cxx" -std=c++17 -Wall -Wextra -Werror "$here/consumer/consumer.cpp" -o "$work/consumer_cpp" \
      "${flags[@]}" -Wl,-rpath,"$libdir"
    if pkg-config --exists vornhostplatform; then
      with_logsink=1
      # shellcheck disable=SC2162
      read -a flags <<<"$(pkg-config --cflags --libs vornswprocessalgo vornhostplatform)"
      "$cc" -std=c11 -Wall -Wextra -Werror "$here/consumer/consumer_logsink.c" \
        -o "$work/consumer_logsink" "${flags[@]}" -Wl,-rpath,"$libdir"
      "$cxx" -std=c++17 -Wall -Wextra -Werror "$here/consumer/consumer_logsink_cpp.cpp" \
        -o "$work/consumer_logsink_cpp" "${flags[@]}" -Wl,-rpath,"$libdir"
    fi
    run_clients "$work"
    ;;
  *)
    fail "usage: install-consumers.sh install|cmake|pkgconfig ..."
    ;;
esac
