#!/usr/bin/env bash
# Drives the console on the current display (a private Xvfb started by the
# caller through on_display.sh) when something it cannot take over has its
# socket's name: the box that says so is photographed and answered, the main
# window must come after it, and "Exit" ends the program. Screenshots go to
# SCREENS. Exits with the program's status; 124 when something did not come
# in time. Usage:
#   drive_no_socket.sh PROGRAM STDERR_FILE SCREENS
set -uo pipefail
program=$1 errors=$2 screens=$3
deadline=120

"$program" 2>"$errors" &
pid=$!

driver=drive_no_socket
source "$(dirname "$0")/../support/window_steps.sh"

# The splash window has the box's title too: the box is known by its id.
box_shown() {
  xdotool search --all --onlyvisible --pid "$pid" --name '^Tallyfox$' 2>/dev/null | grep -qx "$box"
}

box=$(wait_for_window '^Tallyfox$') || give_up "no box"
screenshot "$box" "$screens/Tallyfox-no-socket.png" || give_up "no screenshot of the box"
press_until "$box" Return "! box_shown" || give_up "the box stayed"
main=$(wait_for_window '^Tallyfox website log file analysis$') || give_up "no main window"
press_until "$main" alt+x "! kill -0 $pid 2>/dev/null" || give_up "Exit did not end the program"
wait "$pid"
