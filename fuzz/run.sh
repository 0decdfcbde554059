#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fuzzes the dialogue for SECONDS (60 by default), starting from the seed
# corpus in fuzz/corpus. New inputs and any finding go to a scratch
# directory, never into the tree. Build the fuzz preset first.
#
# usage: fuzz/run.sh [SECONDS] [SCRATCH_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
scratch=${2:-$(mktemp -d)}
mkdir -p "$scratch/corpus"
echo "new inputs and findings go to $scratch"
build/fuzz/fuzz/dialogue-fuzz -max_total_time="$seconds" -timeout=10 -max_len=64 \
    -artifact_prefix="$scratch/" "$scratch/corpus" fuzz/corpus
