#!/bin/sh
# The atlas the main form publishes under Xvfb, opened in chromium
# (published_page.js). The browser stage runs after the xvfb stage, which
# leaves the atlas in <build>/artifacts/main-form-atlas; run alone, the
# window test that makes it runs first, under its own Xvfb.
# Usage: published_page.sh <app_xvfb_tests> <node> <published_page.js> <folder>
set -eu
xvfb_tests=$1 node=$2 script=$3 folder=$4
if [ ! -f "$folder/index.htm" ]; then
  "$(dirname "$0")/../../scripts/with_xvfb" "$xvfb_tests" --gtest_filter=KovraTest.MainFormOnXWithTheResult
fi
exec "$node" "$script" "$folder"
