#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The output files of gridmedoids-run (--passes) and gridmedoids-map (--svg,
# --html), one table of cases for both: a finished run replaces the file
# its name leads to (through a link, which stays a link; a dangling link's
# target is created; a device is written into), keeping its mode and owner;
# a run that fails (a write or the close of the new file failing among
# them) or is ended by a signal leaves the earlier file as it was and
# nothing beside it; an output that is an input, standard output or
# the other output is a usage error that touches nothing.
#
# usage: tests/e2e/output_files_test.sh RUN MAP SHIM
set -u
run=$1
map=$2
shim=$3
emulator=${GRIDMEDOIDS_TEST_EMULATOR-}  # qemu in a cross build
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $1"; failures=$((failures + 1)); }
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0

$emulator "$run" -n 40 -k 3 --seed 7 --quiet >"$work/report" || exit 1
awk 'BEGIN { for (i = 0; i < 30; ++i) printf "%d %d\n", i % 11, i % 4 }' >"$work/points"

# The command with FILE as its output: what each case runs.
writes() { # COMMAND FILE [ENVIRONMENT...] -- runs with the output FILE
    local command=$1 file=$2
    shift 2
    case $command in
        run) env "$@" $emulator "$run" --input "$work/points" -k 3 --seed 1 --quiet --passes "$file" ;;
        map) env "$@" $emulator "$map" --svg "$file" "$work/report" ;;
    esac
}
# What a finished output of the command starts with.
is_new() { case $1 in run) head -c 10 "$2" | grep -q -F '{"pass": 0' ;; map) grep -q '<svg ' "$2" ;; esac; }
# The folder holds exactly the names given, no temporary file beside them.
holds() {
    local folder=$1
    shift
    [ "$(cd "$folder" && ls -A | sort | tr '\n' ' ')" = "$( (($# == 0)) || printf '%s\n' "$@" | sort | tr '\n' ' ')" ]
}

long=$(printf 'l%.0s' $(seq 255))  # the longest name a Linux file system takes
for command in run map; do
    for case in regular link dangling device full same-input same-other failed-write \
        failed-close failed-stdout signal-INT signal-TERM signal-HUP signal-PIPE long-name owner; do
        label="$command, $case"
        dir=$work/$command-$case
        mkdir -p "$dir/sub"
        target=$dir/out
        echo earlier >"$target"
        extra=()
        expect_status=0
        expect_new=yes
        expect_err=
        kept=(out sub)
        case $case in
            regular) chmod 640 "$target" ;;
            link) mv "$target" "$dir/sub/real" && ln -s sub/real "$target" ;;
            dangling) rm "$target" && ln -s sub/created "$target" ;;
            device) target=/dev/null ;;
            full) target=/dev/full expect_status=1 expect_new=no
                  expect_err="gridmedoids-$command: could not write /dev/full: No space left on device" ;;
            same-input) expect_status=2 expect_new=no
                  case $command in
                      run) cp "$work/points" "$target" && extra=(--input "$target") ;;
                      map) cp "$work/report" "$target" && extra=(--html /dev/null "$target") ;;
                  esac ;;
            same-other) expect_status=2 expect_new=no ;;
            failed-write) expect_status=1 expect_new=no
                  expect_err="gridmedoids-$command: could not write $target: No space left on device" ;;
            failed-close) expect_status=1 expect_new=no
                  expect_err="gridmedoids-$command: could not write $target: Input/output error" ;;
            failed-stdout) expect_status=1 expect_new=no
                  expect_err="gridmedoids-$command: could not write to standard output" ;;
            signal-*) expect_status=$((128 + $(kill -l "${case#signal-}"))) expect_new=no ;;
            long-name) mv "$target" "$dir/$long" && target=$dir/$long && kept=("$long" sub) ;;
            owner) chown nobody:nogroup "$target" 2>/dev/null || { echo "SKIP: $label (not root)"; continue; } ;;
        esac
        before=
        [ -f "$target" ] && before=$(cat "$target")
        environment=()
        case $case in
            failed-write) environment=(LD_PRELOAD="$shim" FAULT_SHORT_WRITES=1 FAULT_KIND=write
                                       FAULT_AT=2 FAULT_ERRNO=ENOSPC) ;;
            # The first written descriptor closed is the new file's: its
            # close is the last word on its writes.
            failed-close) environment=(LD_PRELOAD="$shim" FAULT_KIND=close FAULT_AT=1 FAULT_ERRNO=EIO) ;;
            signal-*) environment=(LD_PRELOAD="$shim" FAULT_SIGNAL_ON_CREATE=$(kill -l "${case#signal-}")) ;;
        esac
        stdout=$dir.stdout
        [ "$case" = failed-stdout ] && stdout=/dev/full
        [ "$case" = same-other ] && stdout=$target
        if [ "${#extra[@]}" -gt 0 ]; then
            case $command in
                run) env $emulator "$run" "${extra[@]}" -k 3 --seed 1 --quiet --passes "$target" ;;
                map) env $emulator "$map" --svg "$target" "${extra[@]}" ;;
            esac >"$stdout" 2>"$dir.err"
        else
            writes "$command" "$target" "${environment[@]}" >>"$stdout" 2>"$dir.err"
        fi
        status=$?
        [ "$status" -eq "$expect_status" ] || fail "$label: status $status, not $expect_status ($(cat "$dir.err"))"
        [ -z "$expect_err" ] || [ "$(cat "$dir.err")" = "$expect_err" ] || fail "$label: said $(cat "$dir.err")"
        [ "$expect_status" -ne 2 ] || grep -q "is the same file as" "$dir.err" || fail "$label: said $(cat "$dir.err")"
        case $case in
            device | full) ;;
            *) if [ "$expect_new" = yes ]; then
                   is_new "$command" "$target" || fail "$label: $target was not replaced"
               elif [ "$case" != same-other ]; then
                   [ "$(cat "$target")" = "$before" ] || fail "$label: the earlier file was changed"
               fi ;;
        esac
        # Standard output is written only when the file was: all or nothing.
        if [ "$expect_status" -ne 0 ] && [ "$stdout" = "$dir.stdout" ]; then
            [ ! -s "$dir.stdout" ] || fail "$label: a failed run wrote standard output"
        fi
        case $case in
            regular) [ "$(stat -c %a "$target")" = 640 ] || fail "$label: mode $(stat -c %a "$target"), not 640" ;;
            link) [ -L "$target" ] && [ "$(readlink "$target")" = sub/real ] || fail "$label: the link was replaced"
                  kept=(out sub) && holds "$dir/sub" real || fail "$label: sub holds $(ls -A "$dir/sub")" ;;
            dangling) [ -L "$target" ] || fail "$label: the link was replaced"
                      is_new "$command" "$dir/sub/created" || fail "$label: the link's target was not created"
                      holds "$dir/sub" created || fail "$label: sub holds $(ls -A "$dir/sub")" ;;
            owner) [ "$(stat -c %U:%G "$target")" = nobody:nogroup ] ||
                       fail "$label: owner $(stat -c %U:%G "$target"), not nobody:nogroup" ;;
        esac
        [ "$case" = dangling ] || [ "$case" = link ] || holds "$dir/sub" || fail "$label: sub holds $(ls -A "$dir/sub")"
        holds "$dir" "${kept[@]}" || fail "$label: the folder holds $(ls -A "$dir" | tr '\n' ' ')"
    done
done

[ "$failures" -eq 0 ] || exit 1
echo "output files are replaced whole, or left as they were"
