#!/bin/sh
# `cmake --install` into a temporary prefix: every program is in bin with
# its lower-case name beside it, both answer --version from there, and
# every program has its man page, with platen(7) beside them.
. "$(dirname "$0")/common.sh"

prefix="$tmp/usr"

# installed_page NAME.N: the page is in share/man/manN, compressed or not.
installed_page() {
  [ -f "$prefix/share/man/man${1##*.}/$1.gz" ] || [ -f "$prefix/share/man/man${1##*.}/$1" ]
}
"$cmake" --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1 ||
  { cat "$tmp/install.log"; fail "cmake --install failed"; finish; }

for p in $(built_programs); do
  l=$(lower "$p")
  [ -f "$prefix/bin/$p" ] || fail "$p is not in bin"
  if [ -L "$prefix/bin/$l" ] && [ "$(readlink "$prefix/bin/$l")" = "$p" ]; then :; else
    fail "bin/$l is not a link to $p"
  fi
  check_version "$prefix/bin" "$p" "$p"
  check_version "$prefix/bin" "$l" "$p"
  installed_page "$l.1" || fail "no man page share/man/man1/$l.1"
done
installed_page platen.7 || fail "no man page share/man/man7/platen.7"

# Every page of man/ is installed, compressed or not, with the same text.
for page in "$src"/man/*.[1-9]; do
  name=${page##*/}
  dir="$prefix/share/man/man${name##*.}"
  if [ -f "$dir/$name.gz" ]; then
    gzip -dc "$dir/$name.gz" | cmp -s - "$page" || fail "$name.gz is not $name"
  elif [ -f "$dir/$name" ]; then
    cmp -s "$dir/$name" "$page" || fail "the installed $name is not man/$name"
  else
    fail "$name not installed"
  fi
done

# man finds a page under the lower-case name.
if command -v man >/dev/null 2>&1; then
  found=$(MANPATH="$prefix/share/man" man -w sendink 2>&1) || fail "man -w sendink: $found"
fi
finish
