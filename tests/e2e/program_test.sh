#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the built program as a shell user would, with piped replies, and checks
# its exit status, the shape of its standard output and its standard error.
set -u
program=$1
emulator=${GRIDMEDOIDS_TEST_EMULATOR-}  # qemu in a cross build
memory_limit=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# run NAME INPUT [LIMIT_KB]: runs the program, with at most LIMIT_KB of
# address space when given, leaving out, err and status.
run() {
    local limit=${3:-}
    printf '%s' "$2" | (if [ -n "$limit" ]; then ulimit -v "$limit" || exit 99; fi
                        exec $emulator "$program") >"$work/out" 2>"$work/err"
    status=$?
}

check() {
    if ! eval "$2"; then
        echo "FAIL: $1: $2"
        echo "  status $status, stdout: $(head -c 300 "$work/out")"
        echo "  stderr: $(cat "$work/err")"
        failures=$((failures + 1))
    fi
}

prompts='Enter number of poins Enter number of clasters '

run empty '0 1 x'
check empty '[ "$status" -eq 0 ] && [ "$(cat "$work/out")" = "${prompts}type any char" ] && [ ! -s "$work/err" ]'

run report "$(printf '25\n3\nx\n')"
lines=$(sed "s/^${prompts}//; s/type any char\$//" "$work/out")
check report '[ "$status" -eq 0 ] && [ ! -s "$work/err" ]'
check report '[ "$(printf "%s\n" "$lines" | grep -c -E "^[0-2] : ([0-9]|1[0-9]) [0-4]\$")" -eq 25 ]'
check report '[ "$(tail -c 13 "$work/out")" = "type any char" ]'
check report '[ "$(printf "%s\n" "$lines" | cut -d" " -f1 | sort -n -c && echo sorted)" = sorted ]'

run bad_reply 'many'
check bad_reply '[ "$status" -eq 1 ] && [ "$(cat "$work/out")" = "Enter number of poins " ]'
check bad_reply '[ "$(wc -l <"$work/err")" -eq 1 ] && grep -q "^gridmedoids: the number of points" "$work/err"'

run no_cluster '4 0 x'
check no_cluster '[ "$status" -eq 1 ] && [ "$(cat "$work/out")" = "$prompts" ] && grep -q "^gridmedoids: 0 clusters" "$work/err"'

# Limits on the address space rather than on the whole machine. Nothing is
# sized by the number of clusters, so the largest one fits in 400 MB; many
# points do not, and end with a clean message and status 1, not an abort.
for reply in '5 2147483647 x' '1000 2147483647 x'; do
    [ "$memory_limit" = --no-memory-limit ] && break
    run many_clusters "$reply" 400000
    lines=$(sed "s/^${prompts}//; s/type any char\$//" "$work/out" | grep -c -E "^[0-9]+ : ([0-9]|1[0-9]) [0-4]\$")
    check "many clusters ($reply)" '[ "$status" -eq 0 ] && [ "$lines" -eq "${reply%% *}" ] && [ ! -s "$work/err" ]'
done
for reply in '2000000000 3 x' '2147483647 2147483647 x'; do
    [ "$memory_limit" = --no-memory-limit ] && break
    run memory "$reply" 400000
    check "memory ($reply)" '[ "$status" -eq 1 ] && [ "$(cat "$work/out")" = "$prompts" ] && grep -q "^gridmedoids: not enough memory" "$work/err"'
done

# A report that cannot be written is a failure, not a success.
printf '5 2 x' | $emulator "$program" >/dev/full 2>"$work/err"
status=$?
check full_disk '[ "$status" -eq 1 ] && grep -q "^gridmedoids: could not write" "$work/err"'

# Both streams in one pipe: each prompt comes before the message about its reply.
printf '12' | $emulator "$program" >"$work/out" 2>&1
status=$?
check prompt_first '[ "$status" -eq 1 ] && [ "$(cat "$work/out")" = "${prompts}gridmedoids: the input ended before the number of clusters was given" ]'

# The first failed write ends the run: no points are drawn after a prompt
# that could not be written, so even a run far too large for the memory
# given (400 MB, which leaves qemu room for its own buffers) ends with the
# write message, and so does one whose output is closed.
write_failed='gridmedoids: could not write to standard output'
for request in 400000:2000000000 :100000000; do
    limit=${request%%:*}
    [ -n "$limit" ] && [ "$memory_limit" = --no-memory-limit ] && continue
    printf '%s 2 x' "${request#*:}" | (if [ -n "$limit" ]; then ulimit -v "$limit" || exit 99; fi
                                       exec $emulator "$program") >/dev/full 2>"$work/err"
    status=$?
    check "full_disk_at_prompt ${limit:-unlimited}" '[ "$status" -eq 1 ] && [ "$(cat "$work/err")" = "$write_failed" ]'
done
printf '5 2 x' | $emulator "$program" >&- 2>"$work/err"
status=$?
check closed_output '[ "$status" -eq 1 ] && [ "$(cat "$work/err")" = "$write_failed" ]'

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all end-to-end checks passed"
