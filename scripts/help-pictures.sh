#!/usr/bin/env bash
# Makes the pictures of the windows for the help pages, in <build>/help/pictures, from the
# program itself: builds the program and the picture program, starts the sandbox server with the
# sample database and runs the picture program (the test help.Pictures, through scripts/test.sh).
# Page numbers as arguments make only those pictures (scripts/help-pictures.sh 51600 10200).
# The test run makes them all before the tests that read the pages (docs/help.md).
set -euo pipefail
cd "$(dirname "$0")/.."
export VANTOR_HELP_PICTURES_ONLY="$*"
BUILD_TARGETS="${BUILD_TARGETS:-vantor help_pictures}" bash scripts/test.sh -R '^help\.Pictures$'
