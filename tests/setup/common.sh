# Shared by the set-up tests (run by ctest, which sets PLATEN_SOURCE_DIR,
# PLATEN_BUILD_DIR, PLATEN_PROGRAM_LIST, PLATEN_CMAKE and PLATEN_CPACK).
# Exit code 77 is a skip.
set -eu
src=${PLATEN_SOURCE_DIR:?}
build=${PLATEN_BUILD_DIR:?}
programs=${PLATEN_PROGRAM_LIST:?}
cmake=${PLATEN_CMAKE:-cmake}
cpack=${PLATEN_CPACK:-cpack}

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
skip() {
  echo "SKIP: $*"
  exit 77
}
finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
  fi
  echo "all passed"
}

lower() { printf '%s' "$1" | tr 'A-Z' 'a-z'; }

tmp=$(mktemp -d /tmp/platen-setup-XXXXXX)
trap 'rm -rf "$tmp"' EXIT

# The programs of the list that this build made.
built_programs() {
  for p in $programs; do
    if [ -x "$build/bin/$p" ]; then printf '%s\n' "$p"; else echo "note: $p not built" >&2; fi
  done
}

# check_version DIR NAME PROGRAM: DIR/NAME --version ends with 0 and names PROGRAM.
check_version() {
  out=$("$1/$2" --version </dev/null 2>&1) && code=0 || code=$?
  if [ "$code" -ne 0 ]; then
    fail "$2 --version ended with $code: $out"
  else
    case $out in
      "$3 "*) echo "ok: $2 --version: $out" ;;
      *) fail "$2 --version said: $out" ;;
    esac
  fi
}
