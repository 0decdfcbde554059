#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The status line's edges as a person meets them in a real terminal (tmux),
# for the dialogue and for gridmedoids-run: at 24 and 25 columns an
# interrupt typed while the line shows (the terminal echoes "^C" behind it),
# and a window narrowed from 80 to 24 columns mid-run, which tmux rewraps,
# then the run ended by an interrupt or left to finish. Each time the line
# is gone and the screen holds nothing but what the shell wrote after.
#
# The report goes to a reader that takes it slowly until told to hurry, so
# that the line shows however fast the machine is; the checks wait for what
# the screen shows, never for a fixed time.
#
# usage: tests/e2e/status_edges_test.sh DIALOGUE RUN
set -u
dialogue=$1
run=$2
emulator=${GRIDMEDOIDS_TEST_EMULATOR-}  # qemu in a cross build
command -v tmux >/dev/null || { echo "tmux is not installed: skipped"; exit 77; }
work=$(mktemp -d)
trap 'for socket in "$work"/tmux-*; do tmux -S "$socket" kill-server 2>/dev/null; done; rm -rf "$work"' EXIT
printf '10000000 10 x' >"$work/replies"
failures=0
case_name=

screen() { tmux -S "$socket" capture-pane -p 2>/dev/null; }
fail() {
    echo "FAIL ($case_name): $1"
    printf 'the screen:\n%s\n' "$(screen)"
    failures=$((failures + 1))
}

# wait_for PATTERN: true once a line of the screen matches the extended
# regular expression, false if it takes minutes.
wait_for() {
    local _
    for _ in $(seq 1200); do
        screen | grep -q -E -- "$1" && return 0
        sleep 0.05
    done
    return 1
}

# The shell script that runs COMMAND on a cleared screen with its report
# going to the slow reader, until the file FAST exists, then says how it
# ended. The reader ignores an interrupt, which is for the program.
slow_run() {
    cat <<EOF
trap : INT
clear
{ exec $1; } |
    { trap '' INT
      while [ ! -e '$2' ] && [ "\$(dd bs=65536 count=1 status=none | wc -c)" -gt 0 ]; do
          sleep 0.05
      done
      cat >/dev/null; }
echo "ended with \${PIPESTATUS[0]}"
sleep 600
EOF
}

# What the screen holds besides the status line: the run's seed, and at
# the end the shell's line.
others='^(gridmedoids-run: seed 1|ended with [0-9]+) *$'

# A clean screen: those lines and blanks.
clean_after() {
    wait_for '^ended with' || { fail "the run did not end"; return; }
    screen | grep -q -E "^ended with $1 *\$" || fail "did not end with status $1"
    [ -z "$(screen | grep -v -E "$others" | tr -d ' \n')" ] || fail "the status line left a trace"
}

# One case on a terminal of its own, with its own hurry flag: the cases run
# side by side, each saying FAIL in its own log.
ctrl_c_at() { # PROGRAM COMMAND COLUMNS
    local program=$1 command=$2 columns=$3
    case_name="$program, Ctrl-C at $columns columns"
    fast=$work/fast-$program-$columns
    socket=$work/tmux-$program-$columns
    tmux -S "$socket" new-session -d -x "$columns" -y 12 bash -c "$(slow_run "$command" "$fast")"
    if wait_for 'writing.*: [0-9]+%'; then
        line=$(screen | grep -E 'writing.*: [0-9]+%' | head -n 1 | sed 's/ *$//')
        [ "${#line}" -le $((columns - 3)) ] || fail "a line of ${#line} characters: $line"
        tmux -S "$socket" send-keys C-c
        clean_after 130
    else
        fail "no status line"
    fi
    tmux -S "$socket" kill-server 2>/dev/null
}

narrowed_then() { # PROGRAM COMMAND ENDING
    local program=$1 command=$2 ending=$3
    case_name="$program, narrowed mid-run, then $ending"
    fast=$work/fast-$program-$ending
    socket=$work/tmux-$program-narrowed-$ending
    tmux -S "$socket" new-session -d -x 80 -y 12 bash -c "$(slow_run "$command" "$fast")"
    if ! wait_for 'writing the report: [0-9]+%'; then
        fail "no status line"
        return
    fi
    tmux -S "$socket" resize-window -x 24 -y 12
    # Drawn again at once in the new width: the short words, on one row.
    wait_for '^writing: [0-9]+% *$' || fail "not drawn again for 24 columns"
    [ "$(screen | grep -v -E "$others" | grep -c '[^ ]')" -eq 1 ] || fail "a fragment of the wide line is left"
    case $ending in
        interrupt) tmux -S "$socket" send-keys C-c && clean_after 130 ;;
        finish) touch "$fast" && clean_after 0 ;;
    esac
    tmux -S "$socket" kill-server 2>/dev/null
}

cases=0
for program in dialogue run; do
    case $program in
        dialogue) command="$emulator '$dialogue' <'$work/replies'" ;;
        run) command="$emulator '$run' -n 10000000 -k 10 --seed 1" ;;
    esac
    for columns in 24 25; do
        ctrl_c_at "$program" "$command" "$columns" >"$work/log-$cases" 2>&1 &
        cases=$((cases + 1))
    done
    for ending in interrupt finish; do
        narrowed_then "$program" "$command" "$ending" >"$work/log-$cases" 2>&1 &
        cases=$((cases + 1))
    done
done
wait
cat "$work"/log-*
failures=$(cat "$work"/log-* | grep -c '^FAIL')

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "the status line leaves nothing behind at the terminal's edges"
