#!/usr/bin/env bash
# The staged reader on a real X server with a window manager (Xvfb and
# openbox): it opens a document and reads it into a WAV file; its main
# window must be mapped and managed with the reader's caption, and every
# word the speech announces must have been highlighted in the reading view.
#   reader_on_x_server.sh LECTAVO PLATFORM_TOOL SHOT_DIR
# Exits 77 (skipped) when xvfb-run, openbox, xwininfo or xprop is missing.
set -euo pipefail
program=$1 platform_tool=$2 shots=$3

for tool in xvfb-run openbox xwininfo xprop; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed (scripts/setup installs it)"
    exit 77
  fi
done
# The server does not reset when its last client goes: the looks below
# (xprop) come and go while the window manager may still be connecting,
# and a connection made during a reset is refused.
if [ -z "${READER_X_SERVER:-}" ]; then
  export READER_X_SERVER=1
  exec xvfb-run -a -s "-screen 0 1280x900x24 -noreset" "$0" "$@"
fi

work=$(mktemp -d)
openbox_pid= reader_pid=
cleanup() {
  if [ -n "$reader_pid" ]; then
    kill -TERM "$reader_pid" 2>/dev/null || true
    wait "$reader_pid" 2>/dev/null || true
  fi
  [ -n "$openbox_pid" ] && kill -TERM "$openbox_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAILED: $*" >&2
  echo "--- the reader's log:" >&2
  cat "$work/reader.log" >&2 || true
  exit 1
}

mkdir -p "$work/run" "$shots"
# The reader's own pictures must come from this run.
pictures="main_window compact splash"
for name in $pictures; do rm -f "$shots/$name.png"; done
chmod 700 "$work/run"
export XDG_CONFIG_HOME=$work/config TARN_REGISTRY_ROOT=$work/registry XDG_RUNTIME_DIR=$work/run HOME=$work
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
# Under the leak checker the session bus library's own buffer is not ours.
export LSAN_OPTIONS=${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$(dirname "$(realpath "$0")")/x_server_leaks.supp
"$platform_tool" reg set HKLM 'SOFTWARE\tarn\Lectavo' language english
# No plug-ins: a plug-in speaking as it starts would race with the reading.
mkdir -p "$XDG_CONFIG_HOME/Lectavo"
printf '%s\n' '<?xml version="1.0" encoding="UTF-8" ?>' '<LECTAVO><plugins newPluginsAutoload="0" /></LECTAVO>' \
  > "$XDG_CONFIG_HOME/Lectavo/LectavoCfg.xml"
printf '%s' '{\rtf1\ansi\ansicpg1250 Ala ma kota.\par Kot ma Al\'"'"'ea i psa.\par}' > "$work/czytanka.rtf"

openbox >"$work/openbox.log" 2>&1 &
openbox_pid=$!
# The window manager is up once it has named itself on the root window. It,
# and the window below, are waited for up to a minute, the tests' deadline
# for an event: on a busy machine they come many times later than on an
# idle one, and only a hang takes that long.
wm_up() { [[ "$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null)" == *'window id'* ]]; }
for _ in $(seq 600); do
  wm_up && break
  kill -0 "$openbox_pid" 2>/dev/null || break
  sleep 0.1
done
wm_up || fail "openbox did not start: $(cat "$work/openbox.log")"

LECTAVO_AUDIO=file:$work/out.wav LECTAVO_LOG=words,highlight LECTAVO_ANSWERS='*:ok' \
  LECTAVO_SHOT_DIR=$shots "$program" -o "$work/czytanka.rtf" -p 2>"$work/reader.log" &
reader_pid=$!
# The reading ends, and the reader has taken its pictures (it shows the
# compact window for its picture, then the main window again).
done_reading() {
  grep -q 'message 1074' "$work/reader.log" && grep -q "picture of the .* window saved: $shots/compact.png" "$work/reader.log"
}
for _ in $(seq 1200); do
  done_reading && break
  kill -0 "$reader_pid" 2>/dev/null || fail "the reader ended before it had read the document"
  sleep 0.1
done
done_reading || fail "the reading did not finish in two minutes"
# Every text the windows asked for is in the language pack: a missing one
# would be an empty label or tooltip.
if grep 'texts: .* is missing in language' "$work/reader.log" >&2; then
  fail "the windows asked for texts the language pack lacks"
fi

# The main window: a mapped top-level window whose title is the product's
# name, two blanks and the title of the panel that was read (a document
# opened for reading goes into the temporary panel). The compact window's
# title has the name in brackets.
# A window that goes while the tree is read fails the look: it is looked at
# again.
tree=
for _ in $(seq 600); do
  tree=$(xwininfo -root -tree 2>/dev/null) && break
  sleep 0.1
done
window=$(awk '/"Lectavo  [^"[][^"]*": \("Lectavo" "Lectavo"\)/ && !found { print $1; found = 1 }' <<<"$tree")
compact=$(awk '/"Lectavo  \[[^"]*\]": \("Lectavo" "Lectavo"\)/ && !found { print $1; found = 1 }' <<<"$tree")
[ -n "$window" ] || { echo "$tree" >&2; fail "no main window"; }
viewable() { [[ "$(xwininfo -id "$window")" == *'Map State: IsViewable'* ]]; }
for _ in $(seq 600); do
  viewable && break
  sleep 0.1
done
viewable || fail "the main window is not shown"
# One face at a time: the compact window, shown for its picture, is hidden again.
[ -n "$compact" ] || { echo "$tree" >&2; fail "the compact window was never made"; }
[[ "$(xwininfo -id "$compact")" == *'Map State: IsUnMapped'* ]] || fail "the compact window is still shown"
title=$(xprop -id "$window" _NET_WM_NAME)
echo "main window $window: $title"
case "$title" in
  *'"Lectavo  '?*) ;;
  *) fail "the window manager sees another title: $title" ;;
esac
# openbox manages it: it sits in the window manager's client list.
[[ "$(xprop -root _NET_CLIENT_LIST)" == *"$(printf '0x%x' "$window")"* ]] || fail "the window manager does not list the window"

# Each word event was shown: the highlight just before it starts where the
# word starts and holds the word's text.
awk '
  match($0, /view highlights [0-9]+\.\.[0-9]+ "[^"]*"/) {
    s = substr($0, RSTART + 16)
    shownStart = s + 0
    q = index(s, "\"")
    shownText = substr(s, q + 1)
    sub(/".*/, "", shownText)
  }
  match($0, /word at [0-9]+ \(request [0-9]+\): "[^"]*"/) {
    s = substr($0, RSTART + 8)
    start = s + 0
    q = index(s, "\"")
    word = substr(s, q + 1)
    sub(/".*/, "", word)
    words++
    if (shownStart != start || shownText != word) { print "not highlighted: " word " at " start; bad++ }
  }
  END {
    print words " words read, " bad + 0 " not highlighted"
    exit (words >= 8 && bad == 0) ? 0 : 1
  }' "$work/reader.log" || fail "the highlight did not follow the words"

# Each picture was taken of its window while that window was the one shown
# (the reader switches to the compact window for its picture and back).
for name in $pictures; do
  [ -s "$shots/$name.png" ] || fail "no picture $shots/$name.png"
  grep -qF "picture of the shown window saved: $shots/$name.png" "$work/reader.log" ||
    fail "the picture $name.png was not taken of the shown window"
done

kill -TERM "$reader_pid"
status=0
wait "$reader_pid" || status=$?
reader_pid=
[ "$status" -eq 0 ] || fail "the reader ended with status $status"
echo "ok"
