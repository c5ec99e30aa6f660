#!/usr/bin/env bash
# A stand-alone program whose window settings file ("~/.config/<Name>.settings") is not a settings file: a named
# pipe, a file nested 200,000 levels deep, then settings files whose values the wrapper would take apart itself: a
# plug-in state of size -1 and a device set-up kept as text 200,000 levels deep. Each time the program must start,
# set the thing aside as "<Name>.settings.broken-<time>", show its window and keep running, and on SIGTERM write a
# fresh settings file and end with status 0; started once more, it keeps that file. (The other crafted state sizes
# are the door's unit test's: one run of every program for each would add minutes to the suite for the same path.)
#   wrapper-settings.sh PROGRAM
set -u
. "$(dirname "$0")/program-lib.sh"
program="$1"
name=$(basename "$program")
[ -n "${DISPLAY:-}" ] || { echo "no display: run under xvfb-run"; exit 1; }

home=$(mktemp -d)
pid=""
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; rm -rf "$home"' EXIT
settings="$home/.config/$name.settings"

fail() { echo "$name, $case: $*"; cat "$home/out.log" 2>/dev/null; exit 1; }

for case in pipe deep state setup; do
    rm -rf "$home/.config"
    mkdir -p "$home/.config"
    case $case in
        pipe) mkfifo "$settings" ;;
        deep) { printf '<PROPERTIES>'; head -c 600000 /dev/zero | tr '\0' '<' | sed 's/</<a>/g'; } >"$settings" ;;
        state) printf '<PROPERTIES><VALUE name="filterState" val="-1.AAAA"/></PROPERTIES>' >"$settings" ;;
        setup) { printf '<PROPERTIES><VALUE name="audioSetup" val="'
                 head -c 200000 /dev/zero | tr '\0' '<' | sed 's/</\&lt;a\&gt;/g'
                 printf '"/></PROPERTIES>'; } >"$settings" ;;
    esac
    HOME="$home" XDG_CONFIG_HOME="$home/.config" TOLVANE_NO_UPDATE_CHECK=1 "$program" >"$home/out.log" 2>&1 &
    pid=$!
    # Set aside at start; then the program must still be running two seconds later (other tests share the display,
    # so a window of the same name proves nothing).
    for _ in $(seq 1 100); do
        ls "$home/.config/$name.settings.broken-"* >/dev/null 2>&1 && break
        alive "$pid" || break
        sleep 0.1
    done
    ls "$home/.config/$name.settings.broken-"* >/dev/null 2>&1 || fail "nothing was set aside: $(ls -la "$home/.config")"
    wait_for_window "$name" "$pid" 20 || fail "no window of its own was shown"
    sleep 2
    alive "$pid" || fail "ended within two seconds of start"
    end_program "$pid" TERM || { pid=""; fail "did not quit within ten seconds of SIGTERM"; }
    pid=""
    [ "$ended_status" -eq 0 ] || fail "exit status $ended_status after SIGTERM"
    [ -f "$settings" ] && grep -q '<PROPERTIES>' "$settings" || fail "no fresh settings file was written"
done

# The fresh file the last run wrote is its own: the next start keeps it.
case=again
before=$(ls "$home/.config" | grep -c broken-)
HOME="$home" XDG_CONFIG_HOME="$home/.config" TOLVANE_NO_UPDATE_CHECK=1 "$program" >"$home/out.log" 2>&1 &
pid=$!
wait_for_window "$name" "$pid" 20 || fail "no window of its own was shown"
end_program "$pid" TERM || { pid=""; fail "did not quit within ten seconds of SIGTERM"; }
pid=""
[ "$ended_status" -eq 0 ] || fail "exit status $ended_status after SIGTERM"
[ "$(ls "$home/.config" | grep -c broken-)" -eq "$before" ] || fail "the settings file it wrote itself was set aside"
echo "$name: a pipe, a 200,000-deep file, a state of size -1 and a 200,000-deep set-up text in its settings were" \
    "set aside; each time it showed its window and quit cleanly, and the file it wrote was kept at the next start"
