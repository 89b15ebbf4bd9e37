#!/bin/sh
# Runs a command inside a private D-Bus session with an unlocked Secret Service keyring, in a
# throw-away home folder, so that tests never touch the user's own keyring.
# Usage: run-with-keyring.sh command [argument...]
set -eu

root=$(mktemp -d "${TMPDIR:-/tmp}/lyrelle-keyring-XXXXXX")
trap 'rm -rf "$root"' EXIT INT TERM
mkdir -m 700 "$root/home" "$root/runtime"

export HOME="$root/home"
export XDG_RUNTIME_DIR="$root/runtime"
export XDG_DATA_HOME="$root/home/.local/share"
export XDG_CONFIG_HOME="$root/home/.config"
export XDG_CACHE_HOME="$root/home/.cache"
export LYRELLE_KEYRING_SESSION=1
# Under LeakSanitizer, leaks inside libsecret itself are not the tests' concern; its suppression
# needs whole stacks, which the fast unwinder does not give through GLib.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$(cd "$(dirname "$0")" && pwd)/lsan-libsecret.supp"
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}fast_unwind_on_malloc=0"
unset DISPLAY WAYLAND_DISPLAY
# The command reruns one test by name: a share of the caller's tests would leave it out.
unset GTEST_TOTAL_SHARDS GTEST_SHARD_INDEX

# The daemon creates the default ("login") keyring with this password and leaves it unlocked; it
# ends with the session's bus.
status=0
dbus-run-session -- sh -c '
    printf "%s" throw-away-password | gnome-keyring-daemon --unlock --components=secrets >/dev/null
    exec "$@"' sh "$@" || status=$?
exit "$status"
