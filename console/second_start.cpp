/*
 * Builds the messages for a console that finds another already holding the installation, and for a
 * first console without its socket, and shows them. EndSecondStart prints the holder's account and
 * process on the standard error when `raised` is set, shows an error box otherwise, and returns
 * exit status 1 in both cases; TellNoSocket shows the socket path and the system's reason in an
 * exclamation box.
 */
#include "console/second_start.h"

#include <cstdio>
#include <cstring>

#include "engine/common/message_box.h"
#include "platform/accounts/accounts.h"

namespace tf::console {

namespace {

constexpr const char* kCaption = "Tallyfox";

std::string AccountText(uid_t uid) {
  std::optional<std::string> name = accounts::AccountName(uid);
  // An account without a name reads as its number, e.g. "uid 1001".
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

std::string NoSocketText(const std::string& path, int error) {
  return "Tallyfox cannot make its socket " + path + ": " + std::strerror(error) +
         ". A console started again for this installation will not name this one or bring it "
         "to the front.";
}

void TellNoSocket(const desktop::SingleInstance& instance) {
  ShowMessageBox(NoSocketText(instance.socket_path(), instance.socket_error()), kCaption,
                 kMbIconExclamation);
}

}  // namespace tf::console
