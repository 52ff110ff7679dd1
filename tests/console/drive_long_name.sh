#!/usr/bin/env bash
# Drives the console on the current display (a private Xvfb started by the
# caller through xvfb-run) with one site whose name fills its field: the main
# window with the site's status, the question of "Remove project" (its width
# goes to RESULTS), Cancel, and "Exit". Screenshots go to SCREENS. Exits
# with the program's status; 124 when something did not come in time. Usage:
#   drive_long_name.sh PROGRAM STDERR_FILE SCREENS RESULTS
set -uo pipefail
program=$1 errors=$2 screens=$3 results=$4
deadline=120

"$program" 2>"$errors" &
pid=$!

driver=drive_long_name
source "$(dirname "$0")/../support/window_steps.sh"

question='^Confirm deletion$'
main=$(wait_for_window '^Tallyfox website log file analysis$') || give_up "no main window"
screenshot "$main" "$screens/Tallyfox-long-name.png" || give_up "no main window screenshot"
echo "main_width=$(xwininfo -id "$main" | awk '/Width:/ {print $2}')" >>"$results"
press_until "$main" alt+r "find_window '$question' >/dev/null" || give_up "no deletion question"
box=$(wait_for_window "$question") || give_up "no deletion question"
screenshot "$box" "$screens/Tallyfox-long-name-delete.png" || give_up "no question screenshot"
echo "question_width=$(xwininfo -id "$box" | awk '/Width:/ {print $2}')" >>"$results"
press_until "$box" Escape "! find_window '$question' >/dev/null" || give_up "the question stayed"
press_until "$main" alt+x "! kill -0 $pid 2>/dev/null" || give_up "Exit did not end the program"
wait "$pid"
