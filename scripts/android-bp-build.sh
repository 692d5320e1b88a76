#!/usr/bin/env bash
# Builds the library from Android.bp with mini-soong, the Soong-recipe
# builder Debian builds Android's own libraries with, against Debian's
# liblog and libcutils; then the two programs of the android smoke test
# (tests/android/soong-programs.mk). Everything lands in BUILD_DIR:
#   scripts/android-bp-build.sh [BUILD_DIR]   (default build-soong)
# libvornswprocessalgo.so there is the library, built from Android.bp's
# modules, sources and flags; tests/android/run-soong.sh tests it.
set -euo pipefail
cd "$(dirname "$0")/.."
src="$PWD"
out="${1:-build-soong}"

scripts/ensure-packages.sh mini-soong dpkg-dev g++ make android-liblog-dev android-libcutils-dev

# A native build: mini-soong picks the arch variant and Debian's library
# folder by these, which a cross-building environment may have set otherwise.
DEB_HOST_ARCH="$(dpkg-architecture -qDEB_BUILD_ARCH)"
DEB_HOST_MULTIARCH="$(dpkg-architecture -qDEB_BUILD_MULTIARCH)"
export DEB_HOST_ARCH DEB_HOST_MULTIARCH
multiarch="$DEB_HOST_MULTIARCH"
# Nothing of a calling make (its variables, its job server) reaches the
# recipes.
unset MAKEFLAGS MFLAGS MAKELEVEL
android_include=/usr/include/android
android_libdir="/usr/lib/$multiarch/android"

# mini-soong reads Android.bp in the folder it runs in and writes every
# object and library there, so the build folder gets the source tree as links.
mkdir -p "$out"
out="$(cd "$out" && pwd)"
for entry in "$src"/*; do
  [ "$entry" = "$out" ] || ln -sfn "$entry" "$out/$(basename "$entry")"
done
cd "$out"
rm -f ./*.so ./*.so.* ./*.a ./*.o

mini-soong Android.bp Makefile.soong

# What mini-soong's recipes leave out, from its own reading of the module.
property() {  # MODULE PROPERTY: the value, or nothing
  /usr/bin/python3 "$src/tests/abi/soong_properties.py" Android.bp "$1" "$2" | cut -d' ' -f2-
}
cpp_std="$(property libvornswprocessalgo cpp_std)"
version_script="$(property libvornswprocessalgo version_script)"
[ -n "$cpp_std" ] && [ -n "$version_script" ] ||
  { echo "android-bp-build: Android.bp sets no cpp_std or version_script" >&2; exit 1; }

# mini-soong's recipes leave out what follows; Makefile.workarounds, read
# after them, puts it back (numbered as in the notes below).
module=libvornswprocessalgo
cat >Makefile.workarounds <<EOF
# 1
CXXFLAGS := \$(filter-out -std=c++11,\$(CXXFLAGS)) -std=$cpp_std
# 3
liblog_INCLUDES = -I$android_include
libcutils_INCLUDES = -I$android_include
# 4
${module}_LDFLAGS += -Wl,--version-script=$version_script
# RUNPATH
${module}_LDFLAGS += -Wl,-rpath,$android_libdir
EOF
# 1. mini-soong ignores cpp_std and gives every module -std=c++11; the
#    library needs the standard Android.bp names (Soong applies it), which
#    replaces that word.
# 2. The static modules' recipes and the shared library's do not know of
#    each other. The shared library's recipe links the archives it takes
#    whole (the AVX2 and AVX-512 kernels) without naming them among its
#    prerequisites, so under make -j the link runs before they exist; and
#    each static recipe compiles to bare object names in the one folder and
#    deletes them after archiving, so two modules with a source of the same
#    name would take each other's objects. The recipes therefore run one
#    after another (-j1): each module is one compiler call, little is lost.
# 3. mini-soong adds no include folder for a shared library that is not one
#    of its modules (liblog, libcutils); its recipes leave the variables
#    <lib>_INCLUDES for that, set to Debian's Android headers.
# 4. mini-soong ignores version_script, so the link would go without the
#    export map; it gets it as the flag Soong passes it with.
# RUNPATH, not a shortcoming of mini-soong: Debian keeps liblog and
# libcutils in a folder the loader does not search, so the library gets a
# RUNPATH to it, as Debian's libcutils itself has; on a device they are on
# the default path.
# mini-soong's recipes take Debian's build flags (dpkg-buildflags: -O2,
# -fstack-protector-strong, _FORTIFY_SOURCE, -Wl,-z,relro ...), which stand
# here for those Soong gives every module; their path-rewriting flags are
# left out because the recipes pass flags unquoted, and a build folder whose
# path has a blank would split them.
export DEB_BUILD_MAINT_OPTIONS="reproducible=-fixfilepath,-fixdebugpath"
soong_make=(make --no-print-directory -j1 -f Makefile.soong -f Makefile.workarounds)
"${soong_make[@]}" build
"${soong_make[@]}" -f "$src/tests/android/soong-programs.mk" vorn_android_smoke \
  vorn_android_smoke_trace
echo "android-bp-build: $out/$module.so"
