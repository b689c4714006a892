#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run, test and package (dpkg-dev's
# dpkg-shlibdeps names the libraries of the Debian package, `file` tells cpack which packed files
# are programs, desktop-file-validate checks its desktop entry).
# Idempotent: only packages that are missing are installed, so a second run is quick.
set -euo pipefail

PKGS=(
  g++ cmake ninja-build pkg-config ccache
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev libxcb1-dev
  libqscintilla2-qt6-dev
  libpq-dev postgresql postgresql-client postgresql-contrib
  libquazip1-qt6-dev
  zlib1g-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  fonts-noto-cjk xvfb xauth x11-utils imagemagick
  locales
  poppler-utils
  python3-openpyxl
  breeze-icon-theme libqt6svg6
  qt6-translations-l10n
  valgrind
  openbox xdotool xclip
  dpkg-dev desktop-file-utils file
)
# hypopg (hypothetical indexes), built for the server's major version: the one installed, or
# the one the "postgresql" package depends on (Debian 12: 15).
pg_major=""
if command -v pg_config >/dev/null 2>&1; then
  pg_major=$(pg_config --version | sed -n 's/^PostgreSQL \([0-9][0-9]*\).*/\1/p')
fi
if [ -z "$pg_major" ]; then
  pg_major=$(apt-cache depends postgresql 2>/dev/null | sed -n 's/^ *Depends: postgresql-\([0-9][0-9]*\)$/\1/p' | head -n 1)
fi
PKGS+=("postgresql-${pg_major:-15}-hypopg")
# clang with libFuzzer builds the fuzz targets (scripts/fuzz.sh sets VANTOR_FUZZ=1).
if [ "${VANTOR_FUZZ:-0}" = 1 ]; then PKGS+=(clang); fi

missing=()
for p in "${PKGS[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
