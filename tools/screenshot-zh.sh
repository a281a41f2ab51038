#!/usr/bin/env bash
# Takes docs/screenshot-zh.png: Tarvel on a Chinese desktop (LANG=zh_CN.UTF-8) on Xvfb, with the
# save dialog and an error box in Chinese. Needs a configured build folder (build/).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build build --target tarvel-screenshot-zh tarvel_prefix_db
LANG=zh_CN.UTF-8 LC_ALL= LANGUAGE= QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" build/tarvel-screenshot-zh docs/screenshot-zh.png
