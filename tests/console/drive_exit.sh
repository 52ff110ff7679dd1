#!/usr/bin/env bash
# Starts the console ROUNDS times on the current display (a private Xvfb
# started by the caller through xvfb-run) and each time closes its main
# window as a window manager's close button does, with Enter pressed three
# times right behind the close (CLOSE_THEN_KEYS sends them together): a user
# who closes the console and presses Enter within a second. Enter goes to
# the site list, whose default action opens the selected site's sheet. Each
# round must end the program with status 0. Exits 0 when all did, 1 when
# one ended otherwise, 124 when something did not come in time. Usage:
#   drive_exit.sh PROGRAM STDERR_FILE CLOSE_THEN_KEYS ROUNDS
set -uo pipefail
program=$1 errors=$2 close_then_keys=$3 rounds=$4
deadline=120
driver=drive_exit
source "$(dirname "$0")/../support/window_steps.sh"

sheet=' properties$'

# Types the keys into the window until the condition holds. Keys typed
# right after the window was given the focus may be lost, so the focus is
# given after a try that did nothing, well before the next.
type_until() {
  local id=$1 keys=$2 condition=$3 end=$((SECONDS + deadline)) tries
  while ((SECONDS < end)); do
    xdotool key --clearmodifiers $keys 2>/dev/null
    for tries in {1..20}; do
      eval "$condition" && return 0
      kill -0 "$pid" 2>/dev/null || return 1
      sleep 0.1
    done
    xdotool windowfocus --sync "$id" 2>/dev/null
  done
  return 1
}

for ((round = 1; round <= rounds; ++round)); do
  "$program" 2>>"$errors" &
  pid=$!
  main=$(wait_for_window '^Tallyfox website log file analysis$') || give_up "round $round: no main window"
  xdotool windowfocus --sync "$main" 2>/dev/null
  # The list takes Enter once its sheet opens; Escape closes the sheet and
  # gives the list the focus back.
  type_until "$main" Return "find_window '$sheet' >/dev/null" ||
    give_up "round $round: Enter opened no sheet"
  end=$((SECONDS + deadline))
  while kill -0 "$pid" 2>/dev/null; do
    ((SECONDS < end)) || give_up "round $round: the console did not end"
    if window=$(find_window "$sheet"); then
      # The handshake's sheet, or one opened because a close came while the
      # main window still waited for the sheet before it to go: no exit had
      # begun, and the close is sent again.
      type_until "$window" Escape "! find_window '$sheet' >/dev/null" ||
        give_up "round $round: the sheet stayed"
    fi
    "$close_then_keys" "$main" Return Return Return || give_up "round $round: no close"
    for tries in {1..20}; do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
  done
  wait "$pid"
  status=$?
  if ((status != 0)); then
    echo "$driver: round $round ended with status $status" >&2
    exit 1
  fi
done
