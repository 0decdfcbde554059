#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The status line as a person sees it: the program runs in a real terminal
# (tmux) with its replies piped in and its report sent away, so that only
# standard error reaches the screen. At every width the line must show
# during a long run, never wrap, and leave nothing behind when the run ends.
#
# The report goes into a pipe that this script empties a little at a time,
# so the program waits in the middle of its work for as long as the script
# looks: the line is seen however fast or loaded the machine is.
set -u
program=$1
emulator=${GRIDMEDOIDS_TEST_EMULATOR-}  # qemu in a cross build
command -v tmux >/dev/null || { echo "tmux is not installed: skipped"; exit 77; }
work=$(mktemp -d)
trap 'exec 3<&-; for socket in "$work"/tmux-*; do tmux -S "$socket" kill-server 2>/dev/null; done; rm -rf "$work"' EXIT
printf '20000000 10 x' >"$work/replies"

failures=0
fail() {
    echo "FAIL ($columns columns): $1"
    failures=$((failures + 1))
}

screen() { tmux -S "$socket" capture-pane -p 2>/dev/null; }

for columns in 120 30; do
    # A terminal of its own for each width: a server that is still closing
    # could take the next one down with it.
    socket=$work/tmux-$columns
    rm -f "$work/report"
    mkfifo "$work/report"
    tmux -S "$socket" new-session -d -x "$columns" -y 10 \
        "$emulator '$program' <'$work/replies' >'$work/report'; echo \"ended with \$?\"; sleep 120"
    exec 3<"$work/report"
    # Cut to 30 columns the line loses its percentage: changing is asked of
    # the wide terminal only.
    wanted=$([ "$columns" -ge 100 ] && echo 2 || echo 1)
    seen=()
    # Each look lets a few blocks of the report through, over a quarter of a
    # second apart: the line is due again at every look once it has shown.
    for _ in $(seq 150); do
        head -c 1048576 <&3 >/dev/null
        sleep 0.3
        line=$(screen | grep 'gridmedoids' | head -n 1 | sed 's/ *$//')
        if [ -n "$line" ]; then
            [ "${#line}" -lt "$columns" ] || fail "a line of ${#line} characters: $line"
            printf '%s\n' "$line" | grep -q '^gridmedoids: ' || fail "not a status line: $line"
            [ "${#seen[@]}" -gt 0 ] && [ "${seen[${#seen[@]} - 1]}" = "$line" ] || seen+=("$line")
        fi
        [ "${#seen[@]}" -ge "$wanted" ] && break
    done
    cat <&3 >/dev/null
    exec 3<&-
    for _ in $(seq 600); do
        screen | grep -q '^ended with' && break
        sleep 0.1
    done
    final=$(screen)
    if [ "${#seen[@]}" -lt "$wanted" ]; then
        fail "the status line was not seen changing during the run (${seen[*]:-nothing})"
    else
        echo "$columns columns, seen during the run: ${seen[*]}"
    fi
    printf '%s\n' "$final" | grep -q '^ended with 0$' || fail "the run did not end with status 0"
    printf '%s\n' "$final" | grep -q 'gridmedoids' && fail "the status line left something behind"
    printf 'the screen after the run:\n%s\n' "$final"
done
[ "$failures" -eq 0 ] || exit 1
echo "all terminal checks passed"
