#!/usr/bin/env bash
# Starts the stand-alone Vantrel with the snapshot hook: a good request writes "vantrel.png" at 2176 x 1292 and
# ends with status 0; a name with a separator or "..", or a relative folder, writes nothing and ends non-zero.
# Keeps the picture in the folder given as the second argument.
set -u
program="$1"
keep="$2"
[ -x "$program" ] || { echo "not executable: $program"; exit 1; }
[ -n "${DISPLAY:-}" ] || { echo "no display: run under xvfb-run"; exit 1; }

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/.config" "$home/out" "$home/library"

run() { # folder name -> exit status
    env HOME="$home" XDG_CONFIG_HOME="$home/.config" TOLVANE_NO_UPDATE_CHECK=1 \
        TOLVANE_VANTREL_LIBRARY="$home/library" TOLVANE_SNAPSHOT_DIR="$1" ${2:+TOLVANE_SNAPSHOT_NAME="$2"} \
        timeout 60 "$program" >"$home/out.log" 2>&1
}

failed=0
run "$home/out" ""
status=$?
if [ "$status" -ne 0 ] || [ ! -f "$home/out/vantrel.png" ]; then
    echo "a good request: status $status, files: $(ls "$home/out")"; cat "$home/out.log"; failed=1
else
    size=$(python3 -c "import struct,sys; d=open(sys.argv[1],'rb').read(24); print('%dx%d' % struct.unpack('>II', d[16:24]))" "$home/out/vantrel.png")
    [ "$size" = "2176x1292" ] || { echo "vantrel.png is $size, not 2176x1292"; failed=1; }
    mkdir -p "$keep" && cp "$home/out/vantrel.png" "$keep/vantrel_program.png"
    rm -f "$home/out/vantrel.png"
fi

for name in "a/b" ".."; do
    run "$home/out" "$name"
    status=$?
    [ "$status" -ne 0 ] || { echo "the name $name ended with status 0"; failed=1; }
done
(cd "$home" && run "out" "")
status=$?
[ "$status" -ne 0 ] || { echo "a relative folder ended with status 0"; failed=1; }
left=$(find "$home/out" "$home/a" -type f 2>/dev/null | wc -l)
[ "$left" -eq 0 ] || { echo "refused requests wrote files:"; find "$home/out" -type f; failed=1; }
[ "$failed" -eq 0 ] && echo "the snapshot hook writes a good request and refuses the bad ones"
exit "$failed"
