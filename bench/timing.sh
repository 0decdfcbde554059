# SPDX-License-Identifier: MIT
# What the timing scripts share, sourced by them once $work is made.

# time_once LABEL OUTPUT COMMAND...: appends "seconds kilobytes" to
# $work/LABEL; the seconds to the microsecond, as time(1) gives only
# hundredths.
time_once() {
    local label=$1 output=$2
    shift 2
    local start=$EPOCHREALTIME
    /usr/bin/time -f '%M' -o "$work/last" "$@" >"$output" 2>/dev/null
    local end=$EPOCHREALTIME
    echo "$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.6f", e - s }') $(cat "$work/last")" \
        >>"$work/$label"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
fastest() { sort -n | head -n 1; }
