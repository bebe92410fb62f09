# The Debian packages Platen needs, and how they are installed. Sourced by
# scripts/run (the programs) and scripts/test (the programs and the tests);
# one name a line, Debian and Ubuntu spellings.

# To build the programs.
platen_program_packages=(
  cmake
  ninja-build
  g++
  pkg-config
  libncurses-dev
  libcairo2-dev     # the virtual printer draws with cairo
  libfontconfig-dev # and finds its face through fontconfig
  fonts-liberation  # the fixed-pitch face it draws with
  libcups2-dev      # printers behind CUPS and printers of today (IPP)
  libpaper-dev      # the system's paper size for the virtual printer
)

# To build and run the tests and benchmarks, on top of the programs'.
platen_test_packages=(
  libgtest-dev     # unit and whole-program tests
  libvterm-dev     # end-to-end tests in a pseudo-terminal
  libbenchmark-dev # benchmarks
  groff-base       # man page check (groff -man -ww)
  mandoc           # man page check (mandoc -T lint)
  dpkg-dev         # the .deb package test (dpkg-shlibdeps)
  file             # the .deb package test (cpack finds the programs' libraries)
  git              # the run script's test works in a fresh clone
  poppler-utils    # the virtual printer's PDFs are read back with pdftotext
  cups             # the CUPS tests run a cupsd of their own
  cups-client      # and set up its queues with lpadmin
  cups-ipp-utils   # ippeveprinter: a printer of today for the IPP tests
  dbus             # which needs a D-Bus of its own to start
  clang-14           # the fuzz targets: clang with libFuzzer
  libclang-rt-14-dev # and its sanitizer runtimes
)

# Prints the packages of "$@" that are not installed, one a line. Installed
# means dpkg's status is "installed" with no error flag ("ii", or "hi" when
# held); every other state is missing: never installed and unknown to dpkg,
# known but not installed ("un", "pn"), removed with its configuration left
# ("rc"), half-installed or half-configured ("iH", "iF", "iU", ...), or
# needing a reinstall ("iiR"). dpkg-query fails when it has never heard of
# one of the names; that failure means "not installed", not "no answer", so
# it must not end a caller running under set -e and pipefail.
platen_missing_packages() {
  local installed
  installed=$({ dpkg-query -W -f='${Package} ${db:Status-Abbrev}\n' "$@" 2>/dev/null || true; } |
    awk 'substr($2, 2, 1) == "i" && length($2) == 2 { print $1 }')
  local p
  for p in "$@"; do
    grep -qxF -- "$p" <<<"$installed" || printf '%s\n' "$p"
  done
}

# True when apt has package lists to install from: a fresh root made by
# debootstrap, or a container image, has none until apt-get update runs.
platen_have_package_lists() {
  compgen -G "${platen_apt_lists:-/var/lib/apt/lists}/*_Packages*" >/dev/null
}

# Installs the packages of "$@" that are missing, with apt-get: as root
# directly, through sudo otherwise. Without root and sudo, or when the
# installation fails, prints what is missing and the command that installs
# it, and returns 1. On a system without dpkg it says what is needed and
# leaves the rest to the build.
platen_install_packages() {
  if ! command -v dpkg-query >/dev/null 2>&1; then
    echo "Not a Debian or Ubuntu system: make sure the equivalents of these are installed:" >&2
    echo "    $*" >&2
    return 0
  fi
  local missing
  mapfile -t missing < <(platen_missing_packages "$@")
  ((${#missing[@]})) || return 0
  local line="apt-get install ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "Missing Debian packages: ${missing[*]}" >&2
      echo "There is no sudo here: install them as root, then run this again:" >&2
      echo "    $line" >&2
      return 1
    fi
    sudo=(sudo)
    line="sudo $line"
  fi
  echo "==> Installing the missing packages: ${missing[*]}"
  local apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get)
  if ! "${apt[@]}" update -qq; then
    if ! platen_have_package_lists; then
      echo "apt-get update failed, and there are no package lists to install from." >&2
      platen_tell_missing "$line" "${missing[@]}"
      return 1
    fi
    echo "apt-get update failed: installing from the package lists at hand." >&2
  fi
  if ! "${apt[@]}" install -y -qq "${missing[@]}"; then
    local p unknown=()
    for p in "${missing[@]}"; do
      apt-cache show --no-all-versions -- "$p" >/dev/null 2>&1 || unknown+=("$p")
    done
    if ((${#unknown[@]})); then
      echo "Not in this system's package archive: ${unknown[*]}" >&2
    fi
    platen_tell_missing "$line" "${missing[@]}"
    return 1
  fi
}

# After a failed installation: what is missing and the line that installs it.
platen_tell_missing() {
  local line=$1
  shift
  echo "Installing failed. Missing Debian packages: $*" >&2
  echo "Install them, then run this again:" >&2
  echo "    $line" >&2
}
