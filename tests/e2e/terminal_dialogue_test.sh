#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The dialogue's edges as a person meets them in a real terminal (tmux):
# each prompt before the message about its reply; the status line erased
# when a signal ends the run, which still ends by that signal; and on a
# narrow terminal the status line's words shortened, never its figures.
#
# The report goes to a reader that takes it slowly, so that the run is
# still writing, its status line showing, however fast the machine is; the
# checks wait for what the screen shows, never for a fixed time.
#
# usage: tests/e2e/terminal_dialogue_test.sh PROGRAM
set -u
program=$1
emulator=${GRIDMEDOIDS_TEST_EMULATOR-}  # qemu in a cross build
command -v tmux >/dev/null || { echo "tmux is not installed: skipped"; exit 77; }
work=$(mktemp -d)
trap 'touch "$work/stop"; for socket in "$work"/tmux-*; do tmux -S "$socket" kill-server 2>/dev/null; done; rm -rf "$work"' EXIT
failures=0
case_name=

fail() {
    echo "FAIL ($case_name): $1"
    printf 'the screen:\n%s\n' "$(screen)"
    failures=$((failures + 1))
}

# start NAME COLUMNS COMMAND: a terminal of its own, on a server of its own,
# running COMMAND in bash.
start() {
    case_name=$1
    socket=$work/tmux-$1
    rm -f "$work/stop" "$work/pid"
    tmux -S "$socket" new-session -d -x "$2" -y 12 bash -c "$3"
}

# The screen, wrapped lines joined.
screen() { tmux -S "$socket" capture-pane -p -J 2>/dev/null; }

# wait_for PATTERN: true once a line of the screen matches the extended
# regular expression, false if the terminal ends without it or it takes
# minutes.
wait_for() {
    local _
    for _ in $(seq 1200); do
        screen | grep -q -E -- "$1" && return 0
        sleep 0.05
    done
    return 1
}

# The program with the report going to a reader that takes a block at a
# time, until told to stop or until the program is gone; the program's
# process id in $work/pid, its status shown once it ends. The reader
# ignores an interrupt, which is for the program.
slow_run() {
    printf '10000000 10 x' >"$work/replies"
    cat <<EOF
trap : INT
{ echo \$BASHPID >'$work/pid'; exec $emulator '$program' <'$work/replies'; } |
    { trap '' INT
      while [ ! -e '$work/stop' ] && [ "\$(dd bs=65536 count=1 status=none | wc -c)" -gt 0 ]; do
          sleep 0.05
      done; }
echo "ended with \${PIPESTATUS[0]}"
sleep 600
EOF
}

# 1. Both prompts, then the message about the missing reply, in order.
start prompt-order 100 "printf 12 | $emulator '$program'; echo \"ended with \$?\"; sleep 600"
if wait_for '^ended with'; then
    expected='Enter number of poins Enter number of clasters gridmedoids: the input ended before the number of clusters was given'
    screen | grep -q -x -F -- "$expected" || fail "not the prompts, then the message"
    screen | grep -q -E "^ended with 1 *\$" || fail "the run did not end with status 1"
else
    fail "the run did not end"
fi

# 2. Each signal, while the status line shows: the line is gone from the
# screen, and the run ends by the signal.
for signal in INT TERM HUP PIPE; do
    start "SIG$signal" 100 "$(slow_run)"
    if ! wait_for '^gridmedoids: writing the report: [0-9]+%'; then
        fail "no status line"
        continue
    fi
    case $signal in
        INT) tmux -S "$socket" send-keys C-c ;;
        PIPE) touch "$work/stop" ;;  # the reader goes; the next write breaks the pipe
        *) kill -s "$signal" "$(cat "$work/pid")" ;;
    esac
    number=$(kill -l "$signal")
    if wait_for '^ended with'; then
        screen | grep -q -E "^ended with $((128 + number)) *\$" || fail "not ended by SIG$signal"
        screen | grep -q 'gridmedoids' && fail "the status line was left on the screen"
    else
        fail "the run did not end"
    fi
    tmux -S "$socket" kill-server 2>/dev/null
done

# 3. Narrow terminals: the words shorten, the percentage stays.
for columns in 40 20; do
    start "$columns-columns" "$columns" "$(slow_run)"
    if wait_for 'writing.*: [0-9]+%'; then
        line=$(screen | grep -E 'writing.*: [0-9]+%' | head -n 1 | sed 's/ *$//')
        [ "${#line}" -lt "$columns" ] || fail "a line of ${#line} characters: $line"
        printf '%s\n' "$line" | grep -q -E '^(gridmedoids: )?writing( the report)?: [0-9]+%$' ||
            fail "not a whole status line: $line"
        echo "$columns columns: $line"
    else
        fail "no status line with its percentage"
    fi
    kill -s TERM "$(cat "$work/pid")"
    wait_for '^ended with' || fail "the run did not end"
    tmux -S "$socket" kill-server 2>/dev/null
done

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all terminal dialogue checks passed"
