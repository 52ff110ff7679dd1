/*
 * Runs the service process and its command-line modes. RunService builds the control signals,
 * installation, client list, scheduler and command server, opens the engine's databases, starts
 * listening, then starts domain threads and the scheduler and tells systemd it is ready. It serves
 * controls until a stop, then EndServiceWork shuts the parts down in a fixed order. The other
 * entry points parse switches, run a beeping debug loop, or write, enable, disable and delete the
 * systemd unit.
 */
#include "service/service_host.h"

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "engine/names/domain_translation.h"
#include "engine/common/ascii.h"
#include "engine/common/registry_values.h"
#include "engine/site/installation.h"
#include "engine/site/site.h"
#include "engine/site/site_list.h"
#include "platform/net/socket.h"
#include "platform/svchost/control_signals.h"
#include "platform/accounts/accounts.h"
#include "platform/svchost/service_manager.h"
#include "service/client_list.h"
#include "service/command_server.h"
#include "service/event_log.h"
#include "service/local_trust.h"
#include "service/service_scheduler.h"

namespace tf::service {

namespace {

using namespace std::chrono_literals;
using svchost::Control;

constexpr const char* kUnitName = "tallyfox";
constexpr const char* kRunningText = "Tallyfox service is running";
// The debug loop's interval, and how far its controls move it.
constexpr int kDebugInterval = 1000;
constexpr int kShortestDebugInterval = 1;
// Doubling the interval stops at 1 << 30 ms and halving stops at 1 ms, so the interval stays
// positive.
constexpr int kLongestDebugInterval = 1 << 30;

// Tells systemd; the event log gets the reason of a failure as well.
void Notify(const std::string& state) { svchost::NotifyServiceManager(state); }

// The installation's databases and lists, in order; the first failure is
// logged and told to the service manager.
bool StartEngine(Installation& installation) {
  // Each step pairs a loader with the text that is logged and sent as the systemd status when that
  // loader returns false.
  struct Step {
    bool (*run)(Installation& installation);
    const char* failure;
  } steps[] = {
      {[](Installation& i) { return i.SystemData.OpenSystemDatabase(); },
       "Unable to open TallyfoxSystem.mdb database"},
      {[](Installation& i) { return i.SystemData.LoadReferenceTables(); },
       "Unable to read system information from Tallyfox.mdb"},
      {[](Installation& i) { return i.ProjectsDatabase.Open(); },
       "Unable to open Tallyfox.mdb database"},
      {[](Installation& i) {
         // Projects are loaded only when the system settings loaded, because && stops at the first
         // false.
         return i.ProjectsDatabase.LoadSystemSettings() && i.ProjectsDatabase.LoadProjects();
       },
       "Unable to read the sites from Tallyfox.mdb"},
  };
  // The loop stops at the first failing step, so no later step runs on a partly opened
  // installation.
  for (const Step& step : steps) {
    if (!step.run(installation)) {
      LogError("%s", step.failure);
      // Shows where the databases were looked for, since each failure text names only the
      // database.
      LogError("The install folder is %s (the registry value Path)", GetInstallFolder().c_str());
      Notify(std::string("STATUS=") + step.failure);
      return false;
    }
  }
  return true;
}

bool StartListening(CommandServer& server) {
  std::uint32_t address = GetServiceAddress();
  // An address of zero means none could be found.
  if (address == 0) {  // the reason is logged
    Notify("STATUS=Unable to get local IP address");
    return false;
  }
  int port = GetServicePort();
  // A failure here leaves the engine's databases open; RunService then returns 1.
  if (!server.Start(address, port)) {
    Notify("STATUS=Unable to bind to port " + std::to_string(port));
    return false;
  }
  return true;
}

// The stop's last store left a change of the site unwritten: it could be
// neither stored (another program holds the site) nor handed over (the
// projects database takes no more), and it ends with the service.
void LogChangesNotKept(Installation& installation) {
  CSiteList& sites = installation.SiteList;
  // The site list's recursive mutex is held while the sites are walked.
  std::lock_guard<std::recursive_mutex> lock(sites.mutex());
  for (const auto& site : sites.sites()) {
    // Only sites still flagged as changed after the last UpdateProjects are reported; removed
    // sites are skipped.
    if (!site->settings_changed || site->removed()) continue;
    LogError("Changes to the site %s could be neither stored nor handed over: they are lost",
             site->ProjectName.c_str());
  }
}

// Serves the controls until a stop. Pause and continue change only what is
// reported: analyses, scheduler and listener go on.
void ServeControls(svchost::ControlSignals& signals) {
  for (;;) {
    // Wait blocks until a control arrives; only a stop leaves the loop.
    switch (signals.Wait()) {
      case Control::kStop:
        LogInfo("STOP command received");
        Notify("STOPPING=1\nSTATUS=Stopping");
        return;
      case Control::kPause:
        LogInfo("PAUSE command received");
        Notify("STATUS=Paused");
        ReportEventId(kEventPaused, kEventSource);
        break;
      case Control::kContinue:
        LogInfo("CONTINUE command received");
        Notify(std::string("STATUS=") + kRunningText);
        LogInfo("%s", kRunningText);
        break;
      case Control::kShutdown:
        LogInfo("SHUTDOWN command received");
        // A shutdown is only logged; the loop goes on waiting for the stop.
        break;
      case Control::kUserLow:
      case Control::kUserHigh:
      case Control::kNone:
        break;
    }
  }
}

}  // namespace

ServiceMode ParseServiceSwitches(const std::vector<std::string>& arguments) {
  ServiceMode mode = ServiceMode::kService;
  for (const std::string& argument : arguments) {
    // An argument shorter than two characters, or one not starting with '-' or '/', is skipped, so
    // "install" or "-" changes nothing.
    if (argument.size() < 2 || (argument[0] != '-' && argument[0] != '/')) continue;
    // The prefix is dropped and the rest compared caselessly: "/Install" and "-INSTALL" both
    // select kInstall.
    std::string_view word = std::string_view(argument).substr(1);
    if (EqualsCaseless(word, "install")) {
      mode = ServiceMode::kInstall;
    } else if (EqualsCaseless(word, "remove") || EqualsCaseless(word, "uninstall")) {
      mode = ServiceMode::kUninstall;
    } else if (EqualsCaseless(word, "debug")) {
      mode = ServiceMode::kDebug;
    } else if (EqualsCaseless(word, "help") || word == "?") {
      mode = ServiceMode::kHelp;
    } else if (EqualsCaseless(word, "foreground")) {
      mode = ServiceMode::kForeground;
    } else {
      // Any unrecognized switch ends parsing at once. Otherwise the last recognized switch wins:
      // "-install -debug" gives kDebug.
      return ServiceMode::kUnknownSwitch;
    }
  }
  return mode;
}

int RunService() {
  // Before any thread, so that every thread has the controls blocked.
  svchost::ControlSignals signals;
  Installation installation;
  ClientList clients;
  ServiceScheduler scheduler(installation, clients);
  scheduler.InstallHooks();
  CommandServer server(installation, clients, scheduler);
  // Listening is tried only after the engine started; either failure ends the run with 1 before
  // any thread or the scheduler starts.
  if (!StartEngine(installation) || !StartListening(server)) {
    LogError("Unable to start Tallyfox service");
    return 1;
  }
  StartDomainThreads(installation);
  scheduler.Start();
  // READY=1 reaches systemd only after the listener, domain threads and scheduler are running.
  Notify(std::string("READY=1\nSTATUS=") + kRunningText);
  LogInfo("%s", kRunningText);

  ServeControls(signals);

  EndServiceWork(installation, scheduler, server);
  ReportEventId(kEventStopped, kEventSource);
  return 0;
}

void EndServiceWork(Installation& installation, ServiceScheduler& scheduler, CommandServer& server) {
  // Running analyses stop and write what they counted; their status
  // changes still reach the consoles. Then no console's change comes any
  // more, and the sites are stored, or their changes handed to the program
  // that holds them: no stop waits for another program's run.
  scheduler.StopAll();
  server.Stop();
  installation.ProjectsDatabase.UpdateProjects();
  // Runs after UpdateProjects, so only changes that store left unwritten are logged.
  LogChangesNotKept(installation);
  StopDomainThreads();
  // The sites are dropped before the databases they came from are closed.
  installation.SiteList.Clear();
  installation.ProjectsDatabase.Close();
  installation.SystemData.CloseSystemDatabase();
}

int RunDebugLoop() {
  svchost::ControlSignals signals;
  int interval_ms = kDebugInterval;
  // The debug loop waits a second before reporting that it started.
  std::this_thread::sleep_for(1s);
  ReportEventId(kEventStarted, kEventSource);
  bool paused = false;
  for (;;) {
    if (!paused) {
      // One beep per interval, none while paused.
      std::fputc('\a', stdout);
      std::fflush(stdout);
    }
    // Waits up to interval_ms for a control.
    Control control = signals.Wait(interval_ms);
    if (control == Control::kStop) break;
    // A pause while already paused, or a continue while running, is ignored and reports nothing.
    if (control == Control::kPause && !paused) {
      paused = true;
      ReportEventId(kEventPaused, kEventSource);
    } else if (control == Control::kContinue && paused) {
      paused = false;
      ReportEventId(kEventContinued, kEventSource);
    } else if (control == Control::kUserLow || control == Control::kUserHigh) {
      // A low user control doubles the interval and a high one halves it: 1000 becomes 2000 or
      // 500, and halving 1 stays at 1.
      interval_ms = control == Control::kUserLow
                        ? std::min(interval_ms * 2, kLongestDebugInterval)
                        : std::max(interval_ms / 2, kShortestDebugInterval);
      // The event carries the new interval in milliseconds as its text.
      ReportEventId(kEventIntervalSet, std::to_string(interval_ms));
    } else if (control == Control::kShutdown) {
      ReportEventId(kEventShutdown, kEventSource);
    }
  }
  std::this_thread::sleep_for(1s);
  ReportEventId(kEventStopped, kEventSource);
  return 0;
}

int InstallService(const std::string& program) {
  svchost::UnitDescription unit;
  unit.description = "Tallyfox web analyzer";
  unit.program = program;
  // Never as root where the package made the service's account.
  if (accounts::AccountExists(kServiceAccount)) unit.user = kServiceAccount;
  // A group is set only when the service group exists.
  if (ServiceGroupId()) unit.group = kServiceGroup;
  unit.file_mask = "0007";
  // The service reads the registry the installer used.
  if (const char* registry = std::getenv("TALLYFOX_REGISTRY"); registry != nullptr && *registry) {
    unit.environment.push_back(std::string("TALLYFOX_REGISTRY=") + registry);
  }
  std::string folder = svchost::UnitFolder();
  // The error is an errno value, printed with strerror.
  if (int error = svchost::WriteUnitFile(folder, kUnitName, svchost::ServiceUnitText(unit));
      error != 0) {
    ReportEventCode(kEventNoManager, error);
    std::fprintf(stderr, "TFserver: cannot write the unit into %s: %s\n", folder.c_str(),
                 std::strerror(error));
    return 1;
  }
  // With TALLYFOX_UNIT_DIR set, or without systemd, only the unit file is written and systemctl is
  // never run.
  bool managed = svchost::SystemdRuns() && std::getenv("TALLYFOX_UNIT_DIR") == nullptr;
  // The reload comes first so that systemd sees the new unit before it is enabled; when the reload
  // fails, enable is not run.
  if (managed && (svchost::RunSystemctl({"daemon-reload"}) != 0 ||
                  svchost::RunSystemctl({"enable", kUnitName}) != 0)) {
    std::fprintf(stderr, "TFserver: systemctl could not enable the service\n");
    return 1;
  }
  ReportEventId(kEventInstalled, kEventSource);
  std::printf("\"Tallyfox\" was successfully installed.\n");
  return 0;
}

int UninstallService() {
  bool managed = svchost::SystemdRuns() && std::getenv("TALLYFOX_UNIT_DIR") == nullptr;
  // The result of disable is not checked; only the file deletion decides success.
  if (managed) svchost::RunSystemctl({"disable", kUnitName});
  int error = svchost::DeleteUnitFile(svchost::UnitFolder(), kUnitName);
  if (error != 0) {
    // A missing unit file (ENOENT) reports that the unit cannot be opened; any other error reports
    // that it cannot be deleted.
    ReportEventCode(error == ENOENT ? kEventCannotOpen : kEventCannotDelete, error);
    std::fprintf(stderr, "TFserver: the service is not installed (%s)\n", std::strerror(error));
    return 1;
  }
  // Reloads so that systemd drops the deleted unit; its result is not checked.
  if (managed) svchost::RunSystemctl({"daemon-reload"});
  ReportEventId(kEventUninstalled, kEventSource);
  std::printf("\"Tallyfox\" was successfully uninstalled.\n");
  return 0;
}

// Lists the switches ParseServiceSwitches accepts.
std::string UsageText() {
  return "Tallyfox service\n"
         "Usage: TFserver [-install | -remove | -uninstall | -foreground | -debug | -help | -?]\n"
         "  (none)      runs as the service that systemd starts\n"
         "  -install    writes the systemd unit tallyfox.service and enables it\n"
         "  -remove, -uninstall\n"
         "              disables the unit and deletes it\n"
         "  -foreground runs the service in this terminal, its event lines on standard error\n"
         "  -debug      runs the debug loop: a beep each second, no analyses\n"
         "  -help, -?   shows this text\n"
         "Each switch may also begin with \"/\".\n";
}

}  // namespace tf::service
