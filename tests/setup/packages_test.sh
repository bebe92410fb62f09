#!/bin/sh
# The package step of scripts/run and scripts/test (scripts/packages.sh),
# run as those scripts run it (bash, set -euo pipefail), against a fake
# dpkg-query, apt-get and apt-cache that play a machine whose packages are
# in every state dpkg knows: only the packages not installed are named and
# installed, apt's package lists are fetched first, a name the archive does
# not have fails by name, and a user without root and without sudo is told
# what is missing and the apt-get line to run.
. "$(dirname "$0")/common.sh"

command -v bash >/dev/null 2>&1 || skip "no bash"

# The machine played: each package known to dpkg with its status as
# dpkg-query's ${db:Status-Abbrev} shows it. Any other name is unknown to
# dpkg, as every package is on a fresh machine.
cat >"$tmp/states" <<'STATES'
pkg-installed ii
pkg-held hi
pkg-known un
pkg-purged pn
pkg-config-left rc
pkg-half-installed iH
pkg-half-configured iF
pkg-unpacked iU
pkg-reinstall-required iiR
STATES
# The archive: every name above, and a few never installed.
{ cut -d' ' -f1 "$tmp/states"; echo pkg-unknown; echo pkg-unknown-2; } >"$tmp/archive"

mkdir -p "$tmp/bin" "$tmp/fake" "$tmp/lists-empty" "$tmp/lists"
touch "$tmp/lists/deb.debian.org_debian_dists_bookworm_main_binary-amd64_Packages"
for tool in bash awk grep id env cat cut sort; do
  ln -s "$(command -v $tool)" "$tmp/bin/$tool"
done
# dpkg-query -W: one line for each name it knows, an error for the others
# and then exit status 1, as the real one does.
cat >"$tmp/fake/dpkg-query" <<FAKE
#!$(command -v bash)
status=0
for name in "\$@"; do
  case \$name in -*) continue ;; esac
  line=\$(grep -m1 "^\$name " "$tmp/states") || {
    echo "dpkg-query: no packages found matching \$name" >&2; status=1; continue; }
  printf '%s \n' "\$line"
done
exit \$status
FAKE
# apt-get: logs each call; update fails when told to, install fails on a
# name the archive does not have, as the real one does.
cat >"$tmp/fake/apt-get" <<FAKE
#!$(command -v bash)
echo "apt-get \$*" >>"$tmp/apt.log"
case \$1 in
  update) exit "\${FAKE_UPDATE_STATUS:-0}" ;;
  install)
    for name in "\$@"; do
      case \$name in -*|install) continue ;; esac
      grep -qxF -- "\$name" "$tmp/archive" || { echo "E: Unable to locate package \$name" >&2; exit 100; }
    done ;;
esac
FAKE
cat >"$tmp/fake/apt-cache" <<FAKE
#!$(command -v bash)
grep -qxF -- "\${@: -1}" "$tmp/archive"
FAKE
cat >"$tmp/fake/sudo" <<FAKE
#!$(command -v bash)
exec "\$@"
FAKE
chmod +x "$tmp/fake/"*
cp "$src/scripts/packages.sh" "$tmp/packages.sh"
chmod -R a+rX "$tmp"

# step [ENV=VALUE...] COMMAND: runs COMMAND after sourcing packages.sh in a
# bash that stops at the first failure, as scripts/run does, on a PATH of
# the fakes and the tools the step uses; output in $tmp/out and $tmp/err.
step() {
  rm -f "$tmp/apt.log"
  code=0
  env PATH="$tmp/fake:$tmp/bin" platen_apt_lists="$tmp/lists" "$@" >"$tmp/out" 2>"$tmp/err" || code=$?
}
in_bash() {
  printf 'set -euo pipefail; . "%s"; %s' "$tmp/packages.sh" "$1"
}

# Which packages are missing, in every state: one question about them all,
# as the scripts ask it.
all=$(cut -d' ' -f1 "$tmp/states" | tr '\n' ' ')
step bash -c "$(in_bash "platen_missing_packages pkg-unknown $all pkg-unknown-2")"
[ "$code" -eq 0 ] || fail "the check itself failed ($code): $(cat "$tmp/err")"
expected="pkg-unknown
pkg-known
pkg-purged
pkg-config-left
pkg-half-installed
pkg-half-configured
pkg-unpacked
pkg-reinstall-required
pkg-unknown-2"
[ "$(cat "$tmp/out")" = "$expected" ] ||
  fail "missing packages: '$(cat "$tmp/out")', expected '$expected'"

# Case by case: each state alone, beside an installed package.
while read -r name state; do
  step bash -c "$(in_bash "platen_missing_packages pkg-installed $name")"
  case $state in
    ii | hi) want="" ;;
    *) want=$name ;;
  esac
  [ "$code" -eq 0 ] && [ "$(cat "$tmp/out")" = "$want" ] ||
    fail "$name ($state): the check said '$(cat "$tmp/out")' (status $code), expected '$want'"
done <"$tmp/states"

# Installing: only the missing ones, after apt's package lists are fetched.
step bash -c "$(in_bash "platen_install_packages pkg-installed pkg-unknown pkg-config-left")"
[ "$code" -eq 0 ] || fail "installing failed ($code): $(cat "$tmp/err")"
[ "$(cat "$tmp/apt.log")" = "apt-get update -qq
apt-get install -y -qq pkg-unknown pkg-config-left" ] || fail "apt-get calls: $(cat "$tmp/apt.log")"

# No package lists and no way to fetch them: a failure that says why.
step FAKE_UPDATE_STATUS=100 platen_apt_lists="$tmp/lists-empty" \
  bash -c "$(in_bash "platen_install_packages pkg-unknown")"
[ "$code" -ne 0 ] || fail "no package lists, yet the step succeeded"
grep -q "no package lists" "$tmp/err" || fail "no reason given: $(cat "$tmp/err")"
grep -q "^    .*apt-get install pkg-unknown$" "$tmp/err" || fail "no apt-get line: $(cat "$tmp/err")"
# With lists at hand, a failed update does not stop the installation.
step FAKE_UPDATE_STATUS=100 bash -c "$(in_bash "platen_install_packages pkg-unknown")"
[ "$code" -eq 0 ] || fail "lists at hand, yet the step failed: $(cat "$tmp/err")"

# A name the archive does not have: apt's error, the name, a failure.
step bash -c "$(in_bash "platen_install_packages pkg-unknown platen-no-such-package")"
[ "$code" -ne 0 ] || fail "a package the archive lacks, yet the step succeeded"
grep -q "Unable to locate package platen-no-such-package" "$tmp/err" ||
  fail "apt-get's error is not shown: $(cat "$tmp/err")"
grep -q "Not in this system's package archive: platen-no-such-package$" "$tmp/err" ||
  fail "the unknown name is not named: $(cat "$tmp/err")"

# Nothing missing: nothing said, nothing run, success.
step bash -c "$(in_bash "platen_install_packages pkg-installed pkg-held")"
[ "$code" -eq 0 ] && [ ! -s "$tmp/out" ] && [ ! -s "$tmp/err" ] && [ ! -e "$tmp/apt.log" ] ||
  fail "installed packages only, yet ($code): $(cat "$tmp/out" "$tmp/err")"

# No dpkg at all: it says what it needs and goes on.
mv "$tmp/fake/dpkg-query" "$tmp/dpkg-query"
step bash -c "$(in_bash "platen_install_packages pkg-unknown")"
[ "$code" -eq 0 ] && grep -q "Not a Debian or Ubuntu system" "$tmp/err" && grep -q "pkg-unknown" "$tmp/err" ||
  fail "without dpkg ($code): $(cat "$tmp/err")"
mv "$tmp/dpkg-query" "$tmp/fake/dpkg-query"

# As a normal user without sudo: what is missing and the line to run, as
# a failure. A root test runs this part as nobody.
if [ "$(id -u)" -eq 0 ] && ! command -v setpriv >/dev/null 2>&1; then
  echo "note: running as root without setpriv: the part without sudo is left out"
else
  as_user=""
  [ "$(id -u)" -ne 0 ] || as_user="setpriv --reuid=65534 --regid=65534 --clear-groups"
  rm "$tmp/fake/sudo"
  code=0
  # shellcheck disable=SC2086 # as_user is a command and its words
  $as_user env PATH="$tmp/fake:$tmp/bin" HOME=/ bash -c "$(in_bash "platen_install_packages platen-no-such-package")" \
    >"$tmp/out" 2>"$tmp/err" || code=$?
  [ "$code" -ne 0 ] || fail "no root and no sudo, yet the step succeeded"
  grep -q "Missing Debian packages: platen-no-such-package$" "$tmp/err" ||
    fail "the missing package is not named: $(cat "$tmp/err")"
  grep -q "^    apt-get install platen-no-such-package$" "$tmp/err" || fail "no apt-get line: $(cat "$tmp/err")"
  [ ! -s "$tmp/out" ] || fail "unexpected output: $(cat "$tmp/out")"
fi
finish
