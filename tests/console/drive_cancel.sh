#!/usr/bin/env bash
# Drives the real console on the current display (a private Xvfb started by
# the caller through on_display.sh) through two cancelled sheets:
#   "System Settings": 35 as the maximum of IP translation threads, the next
#   page, then Cancel;
#   "Properties" of the selected site: a note typed on its General page, the
#   next page, then Cancel;
# then "Analyze" until the run summary is in the site's event log EVENT_LOG
# (the run stores the site's settings), and "Exit". Screenshots of the two
# sheets as typed into go to SCREENS. Exits with the program's status;
# 124 when something did not come in time. Usage:
#   drive_cancel.sh PROGRAM STDERR_FILE SCREENS EVENT_LOG
set -uo pipefail
program=$1 errors=$2 screens=$3 event_log=$4
deadline=120
main_title='^Tallyfox website log file analysis$'

"$program" 2>"$errors" &
pid=$!

driver=drive_cancel
source "$(dirname "$0")/../support/window_steps.sh"

main=$(wait_for_window "$main_title") || give_up "no main window"

# The first field has the focus; the threads are the next one.
press_until "$main" "alt+y" "! window_gone '^System Properties$'" || give_up "no system sheet"
system=$(wait_for_window '^System Properties$') || give_up "no system sheet"
keys "$system" Tab ctrl+a
typed "$system" 35
screenshot "$system" "$screens/Tallyfox-cancel-system.png" || give_up "no system sheet screenshot"
keys "$system" ctrl+Page_Down
press_until "$system" Escape "window_gone '^System Properties$'" || give_up "the system sheet stayed"

# The project name has the focus; the notes are nine fields on.
press_until "$main" "alt+p" "! window_gone ' properties$'" || give_up "no site sheet"
sheet=$(wait_for_window ' properties$') || give_up "no site sheet"
keys "$sheet" Tab Tab Tab Tab Tab Tab Tab Tab Tab
typed "$sheet" "cancelled note"
screenshot "$sheet" "$screens/Tallyfox-cancel-site.png" || give_up "no site sheet screenshot"
keys "$sheet" ctrl+Page_Down
press_until "$sheet" Escape "window_gone ' properties$'" || give_up "the site sheet stayed"

rm -f "$event_log"
press_until "$main" "alt+a" "[[ -s '$event_log' ]]" || give_up "Analyze started no run"
end=$((SECONDS + deadline))
until grep -q 'Total log records processed' "$event_log" 2>/dev/null; do
  ((SECONDS < end)) || give_up "the run did not end"
  sleep 0.2
done

press_until "$main" "alt+x" "! kill -0 $pid 2>/dev/null" || give_up "Exit did not end the program"
wait "$pid"
