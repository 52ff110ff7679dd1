// TFserver's start-up: the command-line switches, the service body that
// systemd (or -foreground) runs, the debug loop, and installation.
#pragma once

#include <string>
#include <vector>

namespace tf {
class Installation;
}

namespace tf::service {

class CommandServer;
class ServiceScheduler;

enum class ServiceMode {
  kService = 0,     // no switch: run for the service manager
  kInstall = 1,
  kUninstall = 2,
  kDebug = 3,
  kHelp = 4,
  kForeground = 5,  // the service body in the terminal
  kUnknownSwitch = 6,  // a switch the program does not take: the usage
};

// Each switch after "-" or "/", without regard to case; the last one
// recognised wins; arguments without "-" or "/" are ignored. Any other
// switch makes the command line wrong (kUnknownSwitch).
ServiceMode ParseServiceSwitches(const std::vector<std::string>& arguments);

// The service's work until a stop control: engine, command server and
// scheduler started, readiness told, controls served, then everything
// stopped with the sites stored. 0, or 1 when the work could not start.
int RunService();
// Its stop: analyses, command server, translation; the sites stored.
void EndServiceWork(Installation& installation, ServiceScheduler& scheduler, CommandServer& server);

// The debug loop: beeps on an interval until stopped; starts no work. The
// user-defined controls double (SIGUSR1) and halve (SIGUSR2) the interval.
int RunDebugLoop();

// Writes and enables the unit that starts `program`; 0 or 1.
int InstallService(const std::string& program);
int UninstallService();

// The usage text of -help, naming every switch.
std::string UsageText();

}  // namespace tf::service
