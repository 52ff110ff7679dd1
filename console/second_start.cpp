#include "console/second_start.h"

#include <cstdio>

#include "engine/common/message_box.h"
#include "platform/accounts/accounts.h"

namespace tf::console {

namespace {

constexpr const char* kCaption = "Tallyfox";

std::string AccountText(uid_t uid) {
  std::optional<std::string> name = accounts::AccountName(uid);
  return name ? *name : "uid " + std::to_string(uid);
}

}  // namespace

std::string AlreadyRunningText(const std::optional<desktop::ConsoleHolder>& holder) {
  const std::string running = "Tallyfox is already running for this installation";
  if (!holder) return running + " in another console.";
  return running + " in the console of " + AccountText(holder->uid) + " (process " +
         std::to_string(holder->pid) + ").";
}

int EndSecondStart(const desktop::SecondStart& met) {
  const std::string text = AlreadyRunningText(met.holder);
  if (met.raised) {
    // The window that comes forward shows the rest: no box to dismiss.
    std::fprintf(stderr, "%s: %s\n", kCaption, text.c_str());
  } else {
    // The box goes to the standard error too, as every box does.
    ShowMessageBox(text, kCaption, kMbIconError);
  }
  return 1;
}

}  // namespace tf::console
