#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The status line as a person sees it: the program runs in a real terminal
# (tmux) with its replies piped in and its report sent away, so that only
# standard error reaches the screen. The line must show during a long run
# and be gone when the run ends.
set -u
program=$1
command -v tmux >/dev/null || { echo "tmux is not installed: skipped"; exit 77; }
work=$(mktemp -d)
socket=$work/tmux
trap 'tmux -S "$socket" kill-server 2>/dev/null; rm -rf "$work"' EXIT

printf '120000000 10 x' >"$work/replies"
tmux -S "$socket" new-session -d -x 100 -y 10 \
    "'$program' <'$work/replies' >/dev/null; echo \"ended with \$?\"; sleep 120"

screen() { tmux -S "$socket" capture-pane -p; }
status_line='^gridmedoids: (drawing the points|dealing them into the clusters|pass [0-9]+|writing the report)(: [0-9]+%)? *$'
seen=
for _ in $(seq 1200); do
    shot=$(screen)
    if [ -z "$seen" ] && printf '%s\n' "$shot" | grep -q -E "$status_line"; then
        seen=$(printf '%s\n' "$shot" | grep -E "$status_line" | head -n 1)
    fi
    printf '%s\n' "$shot" | grep -q '^ended with' && break
    sleep 0.05
done
final=$(screen)

failures=0
if [ -z "$seen" ]; then
    echo "FAIL: no status line was seen during the run"
    failures=$((failures + 1))
else
    echo "seen during the run: $seen"
fi
if ! printf '%s\n' "$final" | grep -q '^ended with 0$'; then
    echo "FAIL: the run did not end with status 0"
    failures=$((failures + 1))
fi
if printf '%s\n' "$final" | grep -q 'gridmedoids'; then
    echo "FAIL: the status line is still on the screen after the run"
    failures=$((failures + 1))
fi
printf 'the screen after the run:\n%s\n' "$final"
[ "$failures" -eq 0 ] || exit 1
echo "all terminal checks passed"
