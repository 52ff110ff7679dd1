#!/usr/bin/env bash
# Drives the console on the current display while another program of the
# installation changes its sites: with the site's property sheet open (the
# driver then makes STARTED) the test removes that site and adds another
# (then makes CHANGED). OK on the sheet says the site was removed by another
# program; the added site shows at the console's next look at the stored
# sites (its sheet opens on "Properties"). Screenshots go to SCREENS. Exits
# with the program's status; 124 when something did not come in time. Usage:
#   drive_follow.sh PROGRAM STDERR_FILE SCREENS STARTED CHANGED
set -uo pipefail
program=$1 errors=$2 screens=$3 started=$4 changed=$5
deadline=120

"$program" 2>"$errors" &
pid=$!

driver=drive_follow
source "$(dirname "$0")/../support/window_steps.sh"

sheet='^Sample site properties$'
added='^Made elsewhere properties$'
main=$(wait_for_window '^Tallyfox website log file analysis$') || give_up "no main window"
press_until "$main" alt+p "find_window '$sheet' >/dev/null" || give_up "no property sheet"
touch "$started"
end=$((SECONDS + deadline))
until [[ -e $changed ]]; do
  ((SECONDS < end)) || give_up "the sites were not changed"
  sleep 0.1
done
box='^Tallyfox$'
press_until "$(find_window "$sheet")" Return "find_window '$box' >/dev/null" ||
  give_up "no word of the removed site"
notice=$(wait_for_window "$box") || give_up "no word of the removed site"
screenshot "$notice" "$screens/Tallyfox-removed-elsewhere.png" || give_up "no notice screenshot"
press_until "$notice" Return "! find_window '$box' >/dev/null" || give_up "the notice stayed"
# The list takes the added site at its next look (every ten seconds).
press_until "$main" "Home alt+p" "find_window '$added' >/dev/null" || give_up "no added site"
press_until "$(find_window "$added")" Escape "! find_window '$added' >/dev/null" ||
  give_up "the added site's sheet stayed"
screenshot "$main" "$screens/Tallyfox-followed.png" || give_up "no main window screenshot"
press_until "$main" alt+x "! kill -0 $pid 2>/dev/null" || give_up "Exit did not end the program"
wait "$pid"
