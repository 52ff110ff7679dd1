#!/usr/bin/env bash
# The installed console on the current display (a private Xvfb that
# check-package starts), as a user meets it: its main window with the site
# that tf-analyze made (screenshot installed-console.png), the site's Reports
# page set to a custom report of the last 1000 days into REPORTS, then
# "Generate reports now" until "Success" (installed-console-reports.png),
# and "Exit". Exits with the program's status; 124 when something did not
# come in time. Usage:
#   check-package-console.sh PROGRAM STDERR_FILE SCREENS REPORTS
set -uo pipefail
program=$1 errors=$2 screens=$3 reports=$4
deadline=120

"$program" 2>"$errors" &
pid=$!

driver=check-package-console
source "$(dirname "$0")/../tests/support/window_steps.sh"

tabs() { local i; for ((i = 0; i < $2; ++i)); do keys "$1" Tab; done; }
# The selected site's property sheet, on its Reports page (the sixth).
open_reports_page() {
  press_until "$main" "alt+p" "! window_gone ' properties$'" || give_up "no site sheet"
  sheet=$(wait_for_window ' properties$') || give_up "no site sheet"
  local i
  for ((i = 0; i < 5; ++i)); do keys "$sheet" ctrl+Page_Down; done
}

main=$(wait_for_window '^Tallyfox website log file analysis$') || give_up "no main window"
screenshot "$main" "$screens/installed-console.png" || give_up "no main window screenshot"

# The custom report (the ninth control) over 1000 days into REPORTS; OK.
open_reports_page
tabs "$sheet" 8
keys "$sheet" space Tab Tab ctrl+a
typed "$sheet" 1000
keys "$sheet" Tab ctrl+a
typed "$sheet" "$reports"
press_until "$sheet" Return "window_gone ' properties$'" || give_up "the site sheet stayed"

# "Generate reports now" (the fifteenth control) with the stored settings.
open_reports_page
tabs "$sheet" 14
keys "$sheet" space
answer=$(wait_for_window '^(Success|Error generating reports)$') || give_up "no report message"
screenshot "$answer" "$screens/installed-console-reports.png" || give_up "no report screenshot"
[[ $(xdotool getwindowname "$answer") == Success ]] || give_up "the reports were not generated"
press_until "$answer" Return "window_gone '^Success$'" || give_up "the Success box stayed"
press_until "$sheet" Escape "window_gone ' properties$'" || give_up "the site sheet stayed"

press_until "$main" "alt+x" "! kill -0 $pid 2>/dev/null" || give_up "Exit did not end the program"
wait "$pid"
