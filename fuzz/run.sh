#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fuzzes the dialogue, the engine against the direct method and the
# formats' readers, side by side for SECONDS (60 by default), each from its
# seed corpus in fuzz/. New inputs, any finding and each fuzzer's log go to
# a scratch directory, never into the tree. Build the fuzz preset first.
#
# usage: fuzz/run.sh [SECONDS] [SCRATCH_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
scratch=${2:-$(mktemp -d)}
echo "new inputs, findings and logs go to $scratch"
mkdir -p "$scratch/dialogue" "$scratch/engine" "$scratch/formats"
# A fuzzer still running when this script ends, by a failure or a signal,
# ends with it.
trap 'kill $(jobs -p) 2>/dev/null || true' EXIT
build/fuzz/fuzz/dialogue-fuzz -max_total_time="$seconds" -timeout=10 -max_len=64 \
    -artifact_prefix="$scratch/dialogue-" "$scratch/dialogue" fuzz/corpus >"$scratch/dialogue.log" 2>&1 &
dialogue=$!
build/fuzz/fuzz/engine-fuzz -max_total_time="$seconds" -timeout=10 -max_len=1200 \
    -artifact_prefix="$scratch/engine-" "$scratch/engine" fuzz/engine-corpus >"$scratch/engine.log" 2>&1 &
engine=$!
build/fuzz/fuzz/formats-fuzz -max_total_time="$seconds" -timeout=10 -max_len=4096 \
    -artifact_prefix="$scratch/formats-" "$scratch/formats" fuzz/formats-corpus >"$scratch/formats.log" 2>&1 &
formats=$!
failed=0
for fuzzer in dialogue engine formats; do
    if wait "${!fuzzer}"; then
        echo "== $fuzzer: $(grep -E '^#[0-9]+' "$scratch/$fuzzer.log" | tail -n 1)"
        tail -n 2 "$scratch/$fuzzer.log"
    else
        echo "== $fuzzer FAILED:"
        tail -n 60 "$scratch/$fuzzer.log"
        failed=1
    fi
done
[ "$failed" -eq 0 ]
