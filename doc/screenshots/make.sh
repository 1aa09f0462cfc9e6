#!/bin/sh
# Regenerates the README's pictures of the screen from the built program, as
# a real terminal shows it: xterm, 80x25, dark theme, under a virtual X server.
#
#   doc/screenshots/make.sh [path/to/quillaborontesvarnique]
#
# Needs (Debian/Ubuntu): xvfb xterm x11-utils imagemagick fonts-dejavu-core.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
program=$(realpath "${1:-$root/build/quillaborontesvarnique}")
work=$(mktemp -d)
display=":$(( $$ % 400 + 100 ))"
Xvfb "$display" -screen 0 1024x640x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT
sleep 1

# shoot NAME DIRECTORY: runs the program in DIRECTORY and keeps the screen as
# it is at the end of the run in NAME.png.
shoot() {
  rm -f "$work/done"
  DISPLAY="$display" LC_ALL=C.UTF-8 xterm -u8 -fa 'DejaVu Sans Mono' -fs 11 \
    -geometry 80x25+0+0 -bg black -fg grey90 -title quill-shot \
    -e sh -c "cd '$2' && '$program'; touch '$work/done'; sleep 60" &
  term=$!
  tries=0
  while [ ! -e "$work/done" ] && [ $tries -lt 200 ]; do sleep 0.1; tries=$((tries + 1)); done
  sleep 0.5
  id=$(DISPLAY="$display" xwininfo -name quill-shot | awk '/Window id:/ { print $4 }')
  # Blinking text may be in its dark phase: of a few shots, the fullest one.
  best=""
  for shot in 1 2 3 4; do
    DISPLAY="$display" import -window "$id" "$work/shot$shot.png"
    if [ -z "$best" ] || [ "$(stat -c %s "$work/shot$shot.png")" -gt "$(stat -c %s "$best")" ]; then
      best="$work/shot$shot.png"
    fi
    sleep 0.3
  done
  convert "$best" -strip -colors 32 "$here/$1.png"
  kill "$term" 2>/dev/null || true
  wait "$term" 2>/dev/null || true
  echo "wrote $here/$1.png"
}

cp -R "$root/examples/sample-board" "$work/board"
shoot final-screen "$work/board"
mkdir "$work/empty"
shoot config-not-found "$work/empty"
