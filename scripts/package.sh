#!/usr/bin/env bash
# Builds the Debian package of the program, <build>/vantor_<version>_<architecture>.deb: the
# program, the pictures of the help pages (scripts/help-pictures.sh, against the sandbox
# server), then `cpack -G DEB`. Install it with `sudo apt install ./vantor_…deb`
# (docs/desktop-and-package.md).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/help-pictures.sh
cd "${BUILD_DIR:-build}"
cpack -G DEB --config CPackConfig.cmake
