#!/bin/sh
# The package step of scripts/run and scripts/test (scripts/packages.sh):
# only missing packages are named, and a user without root and without
# sudo is told what is missing and the apt-get line to run, with a failure.
. "$(dirname "$0")/common.sh"

command -v dpkg-query >/dev/null 2>&1 || skip "not a Debian system (no dpkg-query)"
command -v bash >/dev/null 2>&1 || skip "no bash"

# A PATH without sudo: the tools the package step uses, and nothing else.
mkdir -p "$tmp/bin"
for tool in bash dpkg-query awk grep id env cat; do
  ln -s "$(command -v $tool)" "$tmp/bin/$tool"
done
cp "$src/scripts/packages.sh" "$tmp/packages.sh"
chmod -R a+rX "$tmp"

# As a normal user: a root test runs the step as nobody.
as_user=""
if [ "$(id -u)" -eq 0 ]; then
  command -v setpriv >/dev/null 2>&1 || skip "running as root without setpriv"
  as_user="setpriv --reuid=65534 --regid=65534 --clear-groups"
fi

missing=$(PATH=$tmp/bin bash -c ". '$tmp/packages.sh'; platen_missing_packages bash platen-no-such-package")
[ "$missing" = "platen-no-such-package" ] || fail "missing packages: '$missing'"

code=0
# shellcheck disable=SC2086 # as_user is a command and its words
$as_user env PATH="$tmp/bin" HOME=/ bash -c \
  ". '$tmp/packages.sh'; platen_install_packages bash platen-no-such-package" \
  >"$tmp/out" 2>"$tmp/err" || code=$?
[ "$code" -ne 0 ] || fail "no root and no sudo, yet the step succeeded"
grep -q "Missing Debian packages: platen-no-such-package$" "$tmp/err" ||
  fail "the missing package is not named: $(cat "$tmp/err")"
grep -q "^    apt-get install platen-no-such-package$" "$tmp/err" ||
  fail "no apt-get line: $(cat "$tmp/err")"
[ ! -s "$tmp/out" ] || fail "unexpected output: $(cat "$tmp/out")"
cat "$tmp/err"

# Nothing missing: nothing said, success, whoever runs it.
$as_user env PATH="$tmp/bin" HOME=/ bash -c ". '$tmp/packages.sh'; platen_install_packages bash" \
  >"$tmp/out" 2>&1 || fail "installed packages only, yet the step failed: $(cat "$tmp/out")"
[ ! -s "$tmp/out" ] || fail "installed packages only, yet: $(cat "$tmp/out")"
finish
