#!/bin/sh
# Every man page of man/ passes mandoc's lint and groff's warnings without
# a single message, and every installed program has one.
. "$(dirname "$0")/common.sh"

have_mandoc=0
have_groff=0
command -v mandoc >/dev/null 2>&1 && have_mandoc=1
command -v groff >/dev/null 2>&1 && have_groff=1
[ $have_mandoc = 1 ] || [ $have_groff = 1 ] ||
  skip "neither mandoc nor groff is installed (./scripts/test installs both)"

for p in $programs; do
  [ -f "$src/man/$(lower "$p").1" ] || fail "$p has no man page man/$(lower "$p").1"
done
[ -f "$src/man/platen.7" ] || fail "man/platen.7 is missing"

for page in "$src"/man/*.[1-9]; do
  if [ $have_mandoc = 1 ]; then
    out=$(mandoc -T lint -W style "$page" 2>&1) || true
    [ -z "$out" ] || fail "mandoc -T lint ${page##*/}:
$out"
  fi
  if [ $have_groff = 1 ]; then
    out=$(LC_ALL=C.UTF-8 groff -man -ww -z "$page" 2>&1) || true
    [ -z "$out" ] || fail "groff -man -ww ${page##*/}:
$out"
    # Lines that do not fit 80 columns show as warnings of their own.
    out=$(LC_ALL=C.UTF-8 MANWIDTH=80 groff -man -ww -Tutf8 -rLL=78n "$page" 2>&1 >/dev/null) || true
    [ -z "$out" ] || fail "groff -Tutf8 ${page##*/}:
$out"
  fi
  echo "ok: ${page##*/}"
done
finish
