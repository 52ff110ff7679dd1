// TFserver: the analysis service. Under systemd it runs without a switch;
// -install and -remove write and delete its unit, -foreground runs the same
// work in a terminal (its event lines on standard error too), -debug runs
// the debug loop, -help shows the usage; any other switch shows the usage
// and ends with status 2.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/common/root_start.h"
#include "engine/common/time_value.h"
#include "platform/svchost/service_manager.h"
#include "platform/svchost/system_log.h"
#include "service/event_log.h"
#include "service/local_trust.h"
#include "service/service_host.h"

namespace {

std::string OwnPath(const char* argv0) {
  char path[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return argv0;
  return std::string(path, static_cast<std::size_t>(length));
}

}  // namespace

int main(int argc, char** argv) {
  // The stored dates are the machine's local time, whatever TZ says.
  tf::UseMachineTimeZone();
  using namespace tf::service;
  // Before anything is written: databases, event logs and reports are for
  // the service's group only.
  tf::svchost::SetNewFileMask(kServiceFileMask);
  std::vector<std::string> arguments(argv + 1, argv + argc);
  const ServiceMode mode = ParseServiceSwitches(arguments);
  if (mode == ServiceMode::kUnknownSwitch) {
    std::fputs(UsageText().c_str(), stderr);
    return 2;
  }
  // The service's work, started by root on the installed system, runs as
  // tallyfox, as its unit has it; installing the unit stays root's.
  const bool runs_sites = mode == ServiceMode::kForeground || mode == ServiceMode::kService;
  if (runs_sites && !tf::LeaveRootRights("TFserver", tf::RootStart::kActAsTallyfox)) return 1;
  const char* mirror = std::getenv("TALLYFOX_EVENT_MIRROR");
  tf::svchost::OpenSystemLog(kEventSource, mirror != nullptr ? mirror : "");
  tf::svchost::CopySystemLogToStandardError(mode == ServiceMode::kForeground);
  LogInfo("\"TFserver\" - Tallyfox service module has been loaded");
  LogAccountInfo("Logon information: ");

  switch (mode) {
    case ServiceMode::kInstall: return InstallService(OwnPath(argv[0]));
    case ServiceMode::kUninstall: return UninstallService();
    case ServiceMode::kDebug: return RunDebugLoop();
    case ServiceMode::kHelp: std::fputs(UsageText().c_str(), stdout); return 0;
    case ServiceMode::kForeground: return RunService();
    case ServiceMode::kService:
    case ServiceMode::kUnknownSwitch: break;
  }
  LogInfo("Notifying systemd of Tallyfox service");
  if (!tf::svchost::StartedByServiceManager()) {
    LogError("Unable to start Tallyfox service");
    std::fputs("TFserver: not started by systemd; use \"systemctl start tallyfox\" or "
               "TFserver -foreground\n",
               stderr);
    return 1;
  }
  int status = RunService();
  if (status == 0) LogInfo("systemd successfully notified of Tallyfox service");
  return status;
}
