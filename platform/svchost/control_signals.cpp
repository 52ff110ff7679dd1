/*
 * Turns the service's control signals into Control values without a signal handler: the
 * constructor blocks the seven signals and keeps the old mask, the destructor puts that mask back,
 * and Wait takes the next pending signal synchronously.
 */
#include "platform/svchost/control_signals.h"

#include <pthread.h>

#include <cerrno>
#include <ctime>
#include <initializer_list>

namespace tf::svchost {

ControlSignals::ControlSignals() {
  sigemptyset(&controls_);
  for (int number : {SIGTERM, SIGINT, SIGTSTP, SIGCONT, SIGPWR, SIGUSR1, SIGUSR2}) sigaddset(&controls_, number);
  pthread_sigmask(SIG_BLOCK, &controls_, &previous_);
}

ControlSignals::~ControlSignals() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

Control ControlSignals::Wait(int timeout_ms) {
  for (;;) {
    int number;
    if (timeout_ms < 0) {
      number = sigwaitinfo(&controls_, nullptr);
    } else {
      // Example: 2500 ms becomes 2 s and 500000000 ns.
      timespec limit{timeout_ms / 1000, (timeout_ms % 1000) * 1000000L};
      number = sigtimedwait(&controls_, nullptr, &limit);
      if (number < 0 && errno == EAGAIN) return Control::kNone;
    }
    // Any other failure, such as EINTR, waits again with the full timeout.
    if (number < 0) continue;  // interrupted
    switch (number) {
      case SIGTSTP: return Control::kPause;
      case SIGCONT: return Control::kContinue;
      case SIGPWR: return Control::kShutdown;
      case SIGUSR1: return Control::kUserLow;
      case SIGUSR2: return Control::kUserHigh;
      default: return Control::kStop;
    }
  }
}

}  // namespace tf::svchost
