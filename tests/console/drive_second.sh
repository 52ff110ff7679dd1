#!/usr/bin/env bash
# Drives two accounts' consoles of one install folder on the current display
# (a private Xvfb started by the caller through on_display.sh), each account
# run through setpriv with a home of its own below HOMES:
#   the first console, as FIRST, up to its main window, which is then taken
#   off the screen (unmapped); a second start as OTHER, whose box is
#   photographed and answered when it comes; the first window, which must
#   stay off the screen once the first console took the other's
#   connection; a second start as FIRST, after which the first window must
#   come back; "Exit".
# An account is UID:GID. Writes to RESULTS the first console's process
# ("first=PID"), whether the other's start showed a box ("other_box="), the
# two second starts' statuses ("other=", "same=") and whether the first
# window came back after each ("other_raised=", "same_raised="); 1 or 0 for
# yes or no. Exits with the first console's status; 124 when something did
# not come in time. Usage:
#   drive_second.sh PROGRAM STDERR_FILE SCREENS RESULTS HOMES FIRST OTHER
set -uo pipefail
program=$1 errors=$2 screens=$3 results=$4 homes=$5 first=$6 other=$7
deadline=120
driver=drive_second
main_title='^Tallyfox website log file analysis$'

# Fills the array NAME with the command prefix that runs a program as the
# account UID:GID, with a home and settings of its own.
command_as() {
  local -n prefix=$1
  local uid=${2%:*} gid=${2#*:}
  local home=$homes/$uid
  install -d -o "$uid" -g "$gid" "$home"
  prefix=(env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache"
          setpriv --reuid="$uid" --regid="$gid" --clear-groups)
}
command_as as_first "$first"
command_as as_other "$other"

: >"$errors"
"${as_first[@]}" "$program" 2>>"$errors" &
pid=$!
echo "first=$pid" >>"$results"
source "$(dirname "$0")/../support/window_steps.sh"

# Whether the first window comes on the screen within a second: a raise
# comes within the tick that takes the request.
first_shown() {
  local tries
  for tries in {1..10}; do
    find_window "$main_title" >/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# Waits until the first console has taken every connection waiting on its
# socket: the tick that takes a request also raises the window.
wait_until_taken() {
  local end=$((SECONDS + deadline)) queued
  while ((SECONDS < end)); do
    queued=$(ss -xlpH | awk -v owner="pid=$pid," '/\/Tallyfox\.socket / && index($0, owner) {print $3}')
    [[ $queued == 0 ]] && return 0
    sleep 0.1
  done
  return 1
}

main=$(wait_for_window "$main_title") || give_up "no main window"
xdotool windowunmap --sync "$main" || give_up "the main window stayed"

"${as_other[@]}" "$program" 2>>"$errors" &
second=$!
# The window steps, applied to the second start's windows.
of_second() {
  local pid=$second
  "$@"
}
if box=$(of_second wait_for_window '^Tallyfox$'); then
  echo "other_box=1" >>"$results"
  screenshot "$box" "$screens/Tallyfox-held-by-other.png" || give_up "no screenshot of the box"
  of_second press_until "$box" Return "! kill -0 $second 2>/dev/null" || give_up "the box stayed"
else
  echo "other_box=0" >>"$results"
fi
wait "$second"
echo "other=$?" >>"$results"
wait_until_taken || give_up "the first console took no connection"
first_shown && echo "other_raised=1" >>"$results" || echo "other_raised=0" >>"$results"
kill -0 "$pid" 2>/dev/null || give_up "the first console ended with the other's start"

"${as_first[@]}" timeout "$deadline" "$program" 2>>"$errors"
echo "same=$?" >>"$results"
main=$(wait_for_window "$main_title") && echo "same_raised=1" >>"$results" ||
  echo "same_raised=0" >>"$results"
kill -0 "$pid" 2>/dev/null || give_up "the first console ended with the second"

press_until "$main" "alt+x" "! kill -0 $pid 2>/dev/null" || give_up "Exit did not end the program"
wait "$pid"
