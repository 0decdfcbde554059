#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fuzzes the dialogue, then the engine against the direct method, then the
# formats' readers, for SECONDS each (60 by default), each from its seed
# corpus in fuzz/. New
# inputs and any finding go to a scratch directory, never into the tree.
# Build the fuzz preset first.
#
# usage: fuzz/run.sh [SECONDS] [SCRATCH_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
scratch=${2:-$(mktemp -d)}
echo "new inputs and findings go to $scratch"
mkdir -p "$scratch/dialogue" "$scratch/engine" "$scratch/formats"
build/fuzz/fuzz/dialogue-fuzz -max_total_time="$seconds" -timeout=10 -max_len=64 \
    -artifact_prefix="$scratch/dialogue-" "$scratch/dialogue" fuzz/corpus
build/fuzz/fuzz/engine-fuzz -max_total_time="$seconds" -timeout=10 -max_len=1200 \
    -artifact_prefix="$scratch/engine-" "$scratch/engine" fuzz/engine-corpus
build/fuzz/fuzz/formats-fuzz -max_total_time="$seconds" -timeout=10 -max_len=4096 \
    -artifact_prefix="$scratch/formats-" "$scratch/formats" fuzz/formats-corpus
