#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The static checks that CI runs: clang-format over the tracked sources,
# clang-tidy over every source of the dev, bench and fuzz builds, each once,
# and cppcheck, all on every processor this process may use. Configures those
# presets when their compile commands are missing.
#
# usage: tools/static-analysis.sh
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
for preset in dev bench fuzz; do
    [ -f "build/$preset/compile_commands.json" ] || cmake --preset "$preset" >/dev/null
done
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

echo "== clang-format"
git ls-files -z '*.cpp' '*.hpp' | xargs -0 -P "$jobs" -n 16 clang-format --dry-run --Werror

echo "== clang-tidy"
# One database of every source once: the dev build's, and from the bench
# and fuzz builds only the sources that are theirs alone.
mkdir -p build/tidy
python3 - build/dev build/bench build/fuzz >build/tidy/compile_commands.json <<'MERGE'
import json, sys
merged, seen = [], set()
for build in sys.argv[1:]:
    with open(f"{build}/compile_commands.json") as database:
        for entry in json.load(database):
            if entry["file"] not in seen:
                seen.add(entry["file"])
                merged.append(entry)
json.dump(merged, sys.stdout, indent=1)
MERGE
run-clang-tidy -quiet -j "$jobs" -p build/tidy "$(pwd)/(engine|formats|console|common|map|run|tests|bench|fuzz)/" \
    >"$logs/tidy.log" 2>&1 || { cat "$logs/tidy.log"; exit 1; }

echo "== cppcheck"
cppcheck -j "$jobs" --project=build/dev/compile_commands.json --library=googletest \
    --enable=warning,performance,portability,style --std=c++20 --error-exitcode=1 \
    --inline-suppr --suppress=missingIncludeSystem --suppress=useStlAlgorithm \
    --suppress='*:/usr/include/*' -q
echo "static checks passed"
