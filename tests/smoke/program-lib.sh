# Sourced by the smoke scripts that start a stand-alone program: whether it still runs, whether its own window
# shows, and its end on a signal.

# alive PID: the program runs. One that has ended stays a zombie until it is waited for, and kill -0 still finds it.
alive() {
    local state
    state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1)
    [ -n "$state" ] && [ "$state" != Z ]
}

# own_window NAME PID: a window named NAME belongs to process PID and is on the screen. Other tests show windows of
# the same name on the display, so the name alone proves nothing. A window exists, unmapped, while the program is
# still building it (its device opened, its face not yet made): only a mapped one counts as shown. (xwininfo and
# xprop come with x11-utils, which scripts/setup installs.)
own_window() {
    local id
    for id in $(xwininfo -root -tree 2>/dev/null | grep "\"$1\": (" | awk '{ print $1 }'); do
        xprop -id "$id" _NET_WM_PID 2>/dev/null | grep -q "= $2\$" || continue
        xwininfo -id "$id" 2>/dev/null | grep -q "Map State: IsViewable" && return 0
    done
    return 1
}

# wait_for_window NAME PID SECONDS: succeeds once the program's window shows; fails when the program ends or the
# time runs out. The tree is read again and again: other tests open and close windows while it is walked.
wait_for_window() {
    for _ in $(seq 1 $(($3 * 10))); do
        own_window "$1" "$2" && return 0
        alive "$2" || return 1
        sleep 0.1
    done
    own_window "$1" "$2"
}

# end_program PID SIGNAL: sends the signal and waits up to ten seconds for the program to end, leaving its exit
# status in `ended_status`. Fails, with the program killed, when it is still running then.
end_program() {
    kill "-$2" "$1"
    for _ in $(seq 1 100); do
        alive "$1" || break
        sleep 0.1
    done
    if alive "$1"; then
        kill -KILL "$1" 2>/dev/null
        wait "$1" 2>/dev/null
        ended_status=running
        return 1
    fi
    wait "$1"
    ended_status=$?
    return 0
}
