#!/usr/bin/env bash
# Runs a test program on an X server of its own (Xvfb) for tests that read what the X server holds.
# Exit 77 (skipped) when xvfb-run, xprop or xwininfo is missing. Usage: run-on-xvfb.sh PROGRAM [ARGS...]
set -euo pipefail
for tool in xvfb-run xprop xwininfo; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is not installed (Debian packages xvfb and x11-utils): the tests on an X server are skipped"
    exit 77
  fi
done
exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$@"
