#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The static checks that CI runs: clang-format over the tracked sources,
# clang-tidy over the dev, bench and fuzz builds, and cppcheck. Configures
# those presets when their compile commands are missing.
#
# usage: tools/static-analysis.sh
set -euo pipefail
cd "$(dirname "$0")/.."
for preset in dev bench fuzz; do
    [ -f "build/$preset/compile_commands.json" ] || cmake --preset "$preset" >/dev/null
done
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

echo "== clang-format"
git ls-files '*.cpp' '*.hpp' | xargs clang-format --dry-run --Werror

echo "== clang-tidy"
for preset in dev bench fuzz; do
    run-clang-tidy -quiet -p "build/$preset" "$(pwd)/(engine|formats|console|common|map|run|tests|bench|fuzz)/" \
        >"$logs/tidy-$preset.log" 2>&1 || { cat "$logs/tidy-$preset.log"; exit 1; }
done

echo "== cppcheck"
cppcheck --project=build/dev/compile_commands.json --library=googletest \
    --enable=warning,performance,portability,style --std=c++20 --error-exitcode=1 \
    --inline-suppr --suppress=missingIncludeSystem --suppress=useStlAlgorithm \
    --suppress='*:/usr/include/*' -q
echo "static checks passed"
