#!/usr/bin/env bash
# Closes the viewer's window during its own report run on the current display
# (a private Xvfb started by the caller through on_display.sh): "Generate
# Analysis" from the keyboard (three Tabs from the search field, past the
# project list and the tree, then Space); as soon as the run has written its
# first chart into the work folder WORK, a picture of the window to
# SCREENSHOT and the window manager's close (CLOSE_WINDOW sends it). From
# the close on nothing is sent to the viewer, which must end by itself once
# its run is done. Exits with the program's status; 124 when something did
# not come in time or the run had ended before the close. Usage:
#   drive_close_during_run.sh PROGRAM STDERR_FILE CLOSE_WINDOW WORK SCREENSHOT
set -uo pipefail
program=$1 errors=$2 close_window=$3 work=$4 screenshot_file=$5
deadline=120
driver=drive_close_during_run
source "$(dirname "$0")/../support/window_steps.sh"

# Waits until the work folder holds a file that matches the pattern.
wait_for_work_file() {
  local end=$((SECONDS + deadline))
  until compgen -G "$work/$1" >/dev/null; do
    ((SECONDS < end)) && kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.05
  done
}

"$program" 2>"$errors" &
pid=$!
main=$(wait_for_window '^Tallyfox Desktop Report Viewer$') || give_up "no main window"
# Once drawn, the window takes the keys. They go once: sent again, they
# would work the controls after the button.
screenshot "$main" "$screenshot_file" || give_up "no picture of the window"
keys "$main" Tab Tab Tab space
wait_for_work_file '*Chart.jpg' || give_up "Generate Analysis started no run"
/usr/bin/import -window "$main" "$screenshot_file" || give_up "no picture of the run"
"$close_window" "$main" || give_up "no close"
# The page is the run's last file: with it there, the close came too late.
! compgen -G "$work/*.html" >/dev/null || give_up "the run had ended before the close"
wait_for_end "the viewer did not end after its run"
