#!/usr/bin/env bash
# Runs a command on a private X display: an Xvfb server of its own that picks
# a free display number itself (tests that start side by side never race for
# one), ended when the command ends. Only local clients reach it, of any
# account. Exits with the command's status; 125 when the server did not start.
#   on_display.sh [-s WIDTHxHEIGHT] COMMAND [ARG...]
set -uo pipefail
size=1024x768
if [[ ${1:-} == -s ]]; then
  size=$2
  shift 2
fi
dir=$(mktemp -d)
: >"$dir/display"
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -ac -noreset 3>"$dir/display" 2>"$dir/server.log" &
server=$!
stop() {
  kill "$server" 2>/dev/null
  wait "$server" 2>/dev/null
  rm -rf "$dir"
}
trap stop EXIT
number=""
for ((tries = 0; tries < 1200; ++tries)); do
  read -r number <"$dir/display" 2>/dev/null && [[ -n $number ]] && break
  if ! kill -0 "$server" 2>/dev/null; then
    cat "$dir/server.log" >&2
    exit 125
  fi
  sleep 0.1
done
[[ -n $number ]] || { echo "on_display: no display within two minutes" >&2; exit 125; }
DISPLAY=:$number "$@"
