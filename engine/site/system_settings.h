// The system settings: the installation-wide choices made on the console's
// system sheet or by a remote console, stored in the projects database. A
// program holds them as one snapshot in its Installation, replaced whole
// when they change, so a reader never sees half of a change.
#pragma once

#include <cstdint>
#include <string>

namespace tf {

// Thread priorities, numbered as on Windows.
enum ThreadPriority {
  THREAD_PRIORITY_LOWEST = -2,
  THREAD_PRIORITY_BELOW_NORMAL = -1,
  THREAD_PRIORITY_NORMAL = 0,
};

struct SystemSettings {
  bool RunInSysTray = false;
  std::int32_t RunPriority = 2;
  std::int32_t MaxAnalyses = 2;
  std::int32_t MaxDomainThreads = 50;
  std::int32_t DefaultSessionTimelimit = 30;  // minutes
  std::string DefaultHomePage = "index.htm";  // at most 199 bytes
  std::string RemoteLogonName;                // at most 99 bytes
  std::string RemotePassword;                 // at most 99 bytes
  bool AllowRemoteAccess = false;
  std::int32_t DefDateFormat = 0;

  // The priority of the analysis and translation threads: RunPriority 1
  // lowest, 3 normal, anything else below normal.
  ThreadPriority GetThreadPriority() const;

  // Brings the numbers silently to their nearest limits, wherever they are
  // set: at least 1 analysis at a time (no upper limit), 1 to 1,000
  // translation threads, 5 to 1,440 default session minutes.
  void HoldNumbersToLimits();
};

}  // namespace tf
