#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The map as a person sees it: gridmedoids-map in a real terminal (tmux)
# colours its clusters; with NO_COLOR set, or with its output piped, the
# screen shows the same map without a colour; a long exact silhouette is
# told in a status line.
set -u
map=$1
emulator=${GRIDMEDOIDS_TEST_EMULATOR-}  # qemu in a cross build
command -v tmux >/dev/null || { echo "tmux is not installed: skipped"; exit 77; }
work=$(mktemp -d)
trap 'for socket in "$work"/tmux-*; do tmux -S "$socket" kill-server 2>/dev/null; done; rm -rf "$work"' EXIT
printf '0 : 0 0\n0 : 1 0\n1 : 18 4\n1 : 19 4\n' >"$work/report"
failures=0
terminals=0

# check LABEL COMMAND COLOURED: runs the command in a terminal and checks
# the screen, with its colours as escape codes, once the command has ended.
check() {
    local label=$1 coloured=$3 shot
    # A terminal of its own each time: a server that is still closing
    # could take the next one down with it.
    local socket=$work/tmux-$((++terminals))
    tmux -S "$socket" new-session -d -x 100 -y 50 "$2; echo ended; sleep 60"
    for _ in $(seq 100); do
        tmux -S "$socket" capture-pane -p 2>/dev/null | grep -q "^ended" && break
        sleep 0.05
    done
    tmux -S "$socket" capture-pane -p -e >"$work/screen"
    shot=$(cat "$work/screen")
    tmux -S "$socket" kill-server
    if ! printf '%s\n' "$shot" | sed 's/\x1b\[[0-9;]*m//g' | grep -q '^  cluster 0: 2 points'; then
        echo "FAIL: $label: no map on the screen"
        failures=$((failures + 1))
    fi
    # tmux writes a coloured cell as an SGR code of a foreground colour,
    # of the 256-colour palette.
    if printf '%s\n' "$shot" | grep -q $'\e\\[[0-9;]*38;5;[0-9]*m'; then
        [ "$coloured" = yes ] || { echo "FAIL: $label: coloured"; failures=$((failures + 1)); }
    else
        [ "$coloured" = no ] || { echo "FAIL: $label: not coloured"; failures=$((failures + 1)); }
    fi
}

check "on a terminal" "$emulator '$map' '$work/report'" yes
check "with NO_COLOR" "NO_COLOR=1 $emulator '$map' '$work/report'" no
check "piped" "$emulator '$map' '$work/report' | cat" no
check "piped, --color=always" "$emulator '$map' --color=always '$work/report' | cat" yes
# Colours by cluster number, as the pictures have them (the palette's
# second colour for 9, its first for 16), on the grid and off it: the
# numbers on the screen in the terminal's nearest to #56b4e9 and #e69f00.
printf '9 : 0 0\n9 : 1 0\n16 : 18 4\n16 : 19 4\n' >"$work/numbers"
printf '9 : 0 0\n9 : 1 0\n16 : 180 40\n16 : 190 40\n' >"$work/own"
for report in numbers own; do
    socket=$work/tmux-$((++terminals))
    tmux -S "$socket" new-session -d -x 100 -y 150 "$emulator '$map' '$work/$report'; echo ended; sleep 60"
    for _ in $(seq 100); do
        tmux -S "$socket" capture-pane -p 2>/dev/null | grep -q "^ended" && break
        sleep 0.05
    done
    tmux -S "$socket" capture-pane -p -e >"$work/screen"
    tmux -S "$socket" kill-server
    # tmux may reset the background between the colour and the text.
    for expected in "74m 9" "214m16" "74mcluster 9" "214mcluster 16"; do
        grep -qE $'\e\\[38;5;'"${expected%%m*}m("$'\e'"\\[49m)? *${expected#*m}" "$work/screen" ||
            { echo "FAIL: $report: no ${expected#*m} in 38;5;${expected%%m*} on the screen"; failures=$((failures + 1)); }
    done
done

# The exact silhouette of 100,000 positions, far longer than the second
# after which the status line shows: the line tells its progress within
# the terminal's width, and an interrupt leaves nothing of it behind. The
# checks wait for what the screen shows, never for a fixed time.
awk 'BEGIN { for (i = 0; i < 100000; i++) print i % 3 " : " i " " (i * 7919) % 100003 }' >"$work/many"
socket=$work/tmux-$((++terminals))
tmux -S "$socket" new-session -d -x 60 -y 10 \
    "trap : INT; clear; $emulator '$map' --silhouette exact '$work/many'; echo \"ended with \$?\"; sleep 60"
screen() { tmux -S "$socket" capture-pane -p 2>/dev/null; }
wait_for() {
    for _ in $(seq 2400); do
        screen | grep -q -E -- "$1" && return 0
        sleep 0.05
    done
    return 1
}
if wait_for 'gridmedoids-map: taking the exact silhouette: [0-9]+%'; then
    line=$(screen | grep -E 'silhouette: [0-9]+%' | head -n 1 | sed 's/ *$//')
    [ "${#line}" -le 57 ] || { echo "FAIL: a status line of ${#line} characters: $line"; failures=$((failures + 1)); }
    tmux -S "$socket" send-keys C-c
    if wait_for '^ended with'; then
        screen | grep -q -E '^ended with 130 *$' || { echo "FAIL: the interrupt did not end the map"; failures=$((failures + 1)); }
        [ -z "$(screen | grep -v -E '^ended with [0-9]+ *$' | tr -d ' \n')" ] ||
            { echo "FAIL: the status line left a trace:"; screen; failures=$((failures + 1)); }
    else
        echo "FAIL: the map did not end after an interrupt"
        failures=$((failures + 1))
    fi
else
    echo "FAIL: no status line during the exact silhouette:"
    screen
    failures=$((failures + 1))
fi
tmux -S "$socket" kill-server 2>/dev/null

[ "$failures" -eq 0 ] || exit 1
echo "all map terminal checks passed"
