# Steps the scripts that drive the console share, beside those of
# ../support/window_steps.sh. The sourcing script sets pid and deadline.

# Sends keys to the window until the condition holds; keys sent before the
# window takes them are lost.
press_until() {
  local id=$1 keys=$2 condition=$3 end=$((SECONDS + deadline)) tries
  while ((SECONDS < end)); do
    xdotool windowfocus --sync "$id" key --clearmodifiers $keys 2>/dev/null
    for tries in {1..20}; do
      eval "$condition" && return 0
      kill -0 "$pid" 2>/dev/null || return 1
      sleep 0.1
    done
  done
  return 1
}
