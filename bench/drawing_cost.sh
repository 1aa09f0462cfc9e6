#!/usr/bin/env bash
# Counts what an area costs the program, in instructions, on a terminal and
# in a batch: callgrind over a run of 100 one-line areas and one of 10, the
# difference divided by 90, so that start-up and the closing animation drop
# out. The terminal is an 80x25 tmux window; the pauses are instant.
#
#   bench/drawing_cost.sh [BUILD_DIR]      (default: build)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
program=$build/quillaborontesvarnique
shim=$build/bench/libinstant_pauses.so
work=$(mktemp -d /tmp/quill-drawing-XXXXXX)
socket=quill-drawing-$$
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT

for areas in 10 100; do
  mkdir -p "$work/b$areas"
  for ((n = 1; n <= areas; ++n)); do
    printf 'FILE%04d.ZIP  A one-line listing\r\n' "$n" > "$work/b$areas/a$n.lst"
    printf 'a%d.lst\r\nArea %d\r\n' "$n" "$n" >> "$work/b$areas/pcbfile.cfg"
  done
done

# Instructions of one run of the program in `directory`: on the terminal
# when `where` is "terminal", else with its output to /dev/null.
count() {
  local directory=$1 where=$2 out
  out=$work/callgrind.$where.$(basename "$directory")
  local run
  printf -v run 'LD_PRELOAD=%q valgrind --tool=callgrind --callgrind-out-file=%q %q' \
    "$shim" "$out" "$program"
  if [ "$where" = terminal ]; then
    tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 \
      "cd $(printf %q "$directory") && $run 2>/dev/null; touch $(printf %q "$out.done"); sleep 60"
    for ((i = 0; i < 600; ++i)); do
      [ -e "$out.done" ] && break
      sleep 0.1
    done
    tmux -L "$socket" kill-server 2>/dev/null || true
  else
    (cd "$directory" && eval "$run" > /dev/null 2>&1)
  fi
  awk '/^summary/ {print $2}' "$out"
}

for where in terminal batch; do
  ten=$(count "$work/b10" "$where")
  hundred=$(count "$work/b100" "$where")
  echo "$where: 10 areas $ten, 100 areas $hundred instructions: $(((hundred - ten) / 90)) an area"
done
