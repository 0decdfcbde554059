# SPDX-License-Identifier: MIT
# Sourced by the tests that look at a picture or a page as a person sees
# it: ends the test as skipped (77) where Chromium or xmllint is missing,
# and defines `browse OPTION... ADDRESS`, headless Chromium with a fresh
# profile in $work, nothing fetched, one pixel for each CSS pixel.
chromium=$(command -v chromium || command -v chromium-browser) ||
    { echo "chromium is not installed: skipped"; exit 77; }
command -v xmllint >/dev/null || { echo "xmllint is not installed: skipped"; exit 77; }

browse() {
    local sandbox=()
    [ "$(id -u)" -eq 0 ] && sandbox=(--no-sandbox)  # Chromium will not start as root without it
    timeout 120 "$chromium" --headless --disable-gpu --disable-quic --no-first-run \
        --disable-background-networking --disable-component-update --disable-sync \
        "${sandbox[@]}" --user-data-dir="$work/profile" --hide-scrollbars \
        --force-device-scale-factor=1 "$@"
}
