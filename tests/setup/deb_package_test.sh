#!/bin/sh
# `cpack -G DEB` makes the platen package: its control fields, run-time
# dependencies from the programs' libraries, and its contents unpacked
# with dpkg -x, where sendink --version runs.
. "$(dirname "$0")/common.sh"

for tool in dpkg-deb dpkg-shlibdeps file; do
  command -v $tool >/dev/null 2>&1 || skip "$tool is missing (./scripts/test installs dpkg-dev and file)"
done
[ -f "$build/CPackConfig.cmake" ] || { fail "no CPackConfig.cmake in $build"; finish; }

(cd "$tmp" && "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/package") \
  >"$tmp/cpack.log" 2>&1 || { cat "$tmp/cpack.log"; fail "cpack -G DEB failed"; finish; }
set -- "$tmp"/package/*.deb
[ $# -eq 1 ] && [ -f "$1" ] || { ls -R "$tmp/package"; fail "not one .deb: $*"; finish; }
deb=$1
echo "package: ${deb##*/}"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = platen ] || fail "Package: $(field Package)"
[ "$(field Maintainer)" = "The Platen project" ] || fail "Maintainer: $(field Maintainer)"
depends=$(field Depends)
echo "Depends: $depends"
for library in libc6 libstdc++6 libncursesw6; do
  case ", $depends" in
    *", $library "* | *", $library,"* | *", $library") ;;
    *) fail "Depends does not name $library: $depends" ;;
  esac
done

dpkg -x "$deb" "$tmp/root"
check_version "$tmp/root/usr/bin" sendink SENDINK
[ -L "$tmp/root/usr/bin/sendink" ] || fail "usr/bin/sendink is not a link"
ls "$tmp/root/usr/share/man/man1/sendink.1"* >/dev/null 2>&1 || fail "no sendink.1 in the package"
ls "$tmp/root/usr/share/man/man7/platen.7"* >/dev/null 2>&1 || fail "no platen.7 in the package"
finish
