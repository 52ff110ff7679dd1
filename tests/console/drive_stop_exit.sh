#!/usr/bin/env bash
# Exits the console during its own run on the current display (a private
# Xvfb started by the caller through on_display.sh): "Analyze" on the
# selected site until its event log EVENT_LOG is written; Alt+X as soon as
# the event log has a line that matches the extended regular expression
# MOMENT (the run's next step follows that line); OK on "Confirm stop" as
# soon as the question is drawn, or with DONE once the event log also has a
# line that matches DONE. The screen with the question goes to SCREENSHOT.
# From the OK on nothing is sent to the console, which must end by itself.
# Exits with the program's status; 124 when something did not come in time.
# Usage:
#   drive_stop_exit.sh PROGRAM STDERR_FILE SCREENSHOT EVENT_LOG MOMENT [DONE]
set -uo pipefail
program=$1 errors=$2 screenshot_file=$3 event_log=$4 moment=$5 done_line=${6:-}
deadline=120
driver=drive_stop_exit
source "$(dirname "$0")/../support/window_steps.sh"

question='^Confirm stop$'

# Waits until the event log has a line that matches.
wait_for_line() {
  local end=$((SECONDS + deadline))
  until grep -Eq "$1" "$event_log" 2>/dev/null; do
    ((SECONDS < end)) && kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.05
  done
}

# The screen with the question as soon as the box is drawn (its picture
# has the colours of its text and buttons, not only its background), so
# that the OK follows the moment closely.
shoot_question() {
  local end=$((SECONDS + deadline)) colours
  until colours=$(import -window "$box" png:- 2>/dev/null | identify -format %k - 2>/dev/null) &&
    ((colours > 8)); do
    ((SECONDS < end)) || return 1
  done
  import -window root "$screenshot_file"
}

rm -f "$event_log"
"$program" 2>"$errors" &
pid=$!
main=$(wait_for_window '^Tallyfox website log file analysis$') || give_up "no main window"
press_until "$main" alt+a "[[ -s '$event_log' ]]" || give_up "Analyze started no run"
wait_for_line "$moment" || give_up "the event log never had $moment"
press_until "$main" alt+x "find_window '$question' >/dev/null" || give_up "no question"
box=$(wait_for_window "$question") || give_up "no question"
shoot_question || give_up "no screenshot"
if [[ -n $done_line ]]; then
  wait_for_line "$done_line" || give_up "the event log never had $done_line"
fi
# A key lost while the box was up is sent again, none once it is gone.
press_until "$box" Return "window_gone '$question'" || give_up "the question stayed"
wait_for_end "the console did not end after OK"
