#!/usr/bin/env bash
# The stand-alone programs' JACK device keeps its channel set while its ports are re-patched (JackChannelSet.cpp),
# on a private dummy JACK server.
#   jack-channel-set.sh CHECKER
# Skipped (status 77) when jackd is not installed.
set -u
. "$(dirname "$0")/program-lib.sh"
. "$(dirname "$0")/jack-server-lib.sh"
checker="$1"

work=$(mktemp -d)
cleanup() {
    end_server
    clear_jack_leftovers "${JACK_DEFAULT_SERVER:-tolvane-test-none}"
    rm -rf "$work"
}
trap cleanup EXIT
start_jack_server "$work" 256

timeout 120 "$checker"
status=$?
[ "$status" -eq 0 ] || { echo "--- jackd"; cat "$work/jackd.log"; }
exit "$status"
