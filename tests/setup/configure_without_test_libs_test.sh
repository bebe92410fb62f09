#!/bin/sh
# The build never needs a test library: with the tests asked for but
# libvterm hidden from pkg-config, or GoogleTest hidden from CMake,
# configuring succeeds, says which tests are left out and why, and the
# programs are still to be built.
. "$(dirname "$0")/common.sh"

command -v pkg-config >/dev/null 2>&1 || skip "pkg-config is missing"
generator=
command -v ninja >/dev/null 2>&1 && generator="-G Ninja"

# A pkg-config search path holding every package of the machine but vterm.
mkdir "$tmp/pc"
for dir in $(pkg-config --variable pc_path pkg-config | tr ':' ' '); do
  [ -d "$dir" ] || continue
  for pc in "$dir"/*.pc; do
    [ -e "$pc" ] || continue
    case ${pc##*/} in vterm.pc) continue ;; esac
    [ -e "$tmp/pc/${pc##*/}" ] || ln -s "$pc" "$tmp/pc/${pc##*/}"
  done
done
PKG_CONFIG_LIBDIR=$tmp/pc PKG_CONFIG_PATH= pkg-config --exists vterm && fail "vterm is not hidden"

# The targets of build folder $1, one "name: ..." a line.
list_targets() {
  if [ -f "$1/build.ninja" ]; then ninja -C "$1" -t targets all; else make -C "$1" help | sed -n 's/^\.\.\. \([^ ]*\).*/\1:/p'; fi
}

# configure_case NAME ENVIRONMENT EXPECTED_MESSAGE LEFT_OUT_TARGET CMAKE_ARGS...
configure_case() {
  name=$1 environment=$2 message=$3 left_out=$4
  shift 4
  dir="$tmp/$name"
  # shellcheck disable=SC2086 # the environment is words of NAME=value
  if ! env $environment "$cmake" -S "$src" -B "$dir" $generator -DCMAKE_BUILD_TYPE=Release -DPLATEN_TESTS=ON \
    -DPLATEN_BENCHMARKS=OFF "$@" >"$tmp/$name.log" 2>&1; then
    cat "$tmp/$name.log"
    fail "$name: configure failed"
    return
  fi
  grep -F -- "$message" "$tmp/$name.log" || fail "$name: configure did not say: $message"
  list_targets "$dir" >"$tmp/$name.targets" 2>&1 || fail "$name: no target list"
  for program in $programs; do
    # Only the programs that this checkout builds at all.
    [ -x "$build/bin/$program" ] || continue
    grep -q "^$program:" "$tmp/$name.targets" || fail "$name: $program is not to be built"
  done
  if grep -q "^$left_out:" "$tmp/$name.targets"; then fail "$name: $left_out is still built"; fi
  echo "ok: $name"
}

configure_case without-vterm "PKG_CONFIG_LIBDIR=$tmp/pc PKG_CONFIG_PATH=" \
  "libvterm not found: leaving out" e2e_tests
configure_case without-gtest "" "GoogleTest not found: leaving out" cli_tests \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
finish
