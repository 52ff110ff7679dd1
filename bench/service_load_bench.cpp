// The service's command server under load: many consoles at once, each
// asking for the whole site list in a loop; every frame is checked, and the
// threads and descriptors of the process are counted before and after.
// Then one broadcast to every console, compared byte for byte.
//   bench_service_load [--clients N] [--sites N] [--seconds N]
// Prints round_trips_per_second, peak_rss_kb and the counts; exit status 1
// when a frame was lost or wrong, or a thread or descriptor was left.
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/service_console.h"
#include "engine/common/tagged_record.h"
#include "engine/site/installation.h"
#include "engine/site/site.h"
#include "platform/net/socket.h"
#include "service/client_list.h"
#include "service/command_server.h"
#include "service/event_log.h"
#include "service/protocol.h"
#include "service/service_scheduler.h"

namespace {

using namespace tf;
using namespace tf::service;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kLoopback = 0x0100007F;  // 127.0.0.1
// A stalled frame fails its round trip after 30 seconds instead of holding a worker.
constexpr int kReadTimeoutMs = 30000;

struct Options {
  int clients = 50;
  int sites = 100;
  int seconds = 10;
};

// Counts directory entries: on /proc/self/task that is threads, on /proc/self/fd descriptors. The
// iterator's own open directory shows in the fd listing in both counts alike.
std::size_t CountEntries(const char* folder) {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
  return count;
}

// One console: reads frames from the service.
class Console {
 public:
  bool Connect(net::Endpoint server) {
    return console_.ConnectLoggedOn(server, kReadTimeoutMs);
  }
  bool Next(QueueMessage& out) { return console_.Next(out, kReadTimeoutMs); }
  // One CMD_GET_ALL answered completely and in order.
  bool RoundTrip(int sites) {
    console_.Send(CMD_GET_ALL);
    QueueMessage m;
    // The expected order is settings, list begin, then for each site its record and status, then
    // list end: 2 × sites + 3 frames in all.
    if (!Next(m) || m.code != MSG_SYSTEM_SETTINGS) return false;
    if (!Next(m) || m.code != MSG_SITE_LIST_BEGIN) return false;
    for (int i = 0; i < sites; ++i) {
      if (!Next(m) || m.code != MSG_SITE_RECORD) return false;
      std::uint32_t id = 0;
      RecordGetInt(m.body, 101, id);
      // The record's id must equal the frame parameter and come in descending order. With 100
      // sites the first record is 100 and the last is 1, matching AddSites' numbering of 1 to 100.
      if (id != m.parameter || id != static_cast<std::uint32_t>(sites - i)) return false;
      if (!Next(m) || m.code != MSG_SITE_STATUS || m.parameter != id) return false;
    }
    return Next(m) && m.code == MSG_SITE_LIST_END;
  }
  void Close() { console_.Close(); }

 private:
  service::bench::BenchConsole console_;
};

bool ParseOptions(int argc, char** argv, Options& options) {
  // Arguments come as flag and value pairs; atoi turns a non-numeric value into 0.
  for (int i = 1; i + 1 < argc; i += 2) {
    int value = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--clients") == 0) {
      options.clients = value;
    } else if (std::strcmp(argv[i], "--sites") == 0) {
      options.sites = value;
    } else if (std::strcmp(argv[i], "--seconds") == 0) {
      options.seconds = value;
    } else {
      return false;
    }
  }
  // An even argc means a flag without its value, so "bench_service_load --clients" (argc 2) is
  // refused.
  return argc % 2 == 1;
}

void AddSites(Installation& installation, int count) {
  for (int id = 1; id <= count; ++id) {
    auto site = std::make_unique<CSite>(installation);
    site->ProjectID = id;
    site->ProjectName = "Site " + std::to_string(id);
    site->settings.DomainName = "www.site" + std::to_string(id) + ".example";
    installation.SiteList.Add(std::move(site));
  }
}

// Every console gets the same broadcast bytes.
bool BroadcastReachesAll(CSiteList& sites, std::vector<Console>& consoles,
                         ServiceScheduler& scheduler) {
  {
    // The site list's lock is held while the first site in the list is broadcast.
    std::lock_guard<std::recursive_mutex> lock(sites.mutex());
    scheduler.BroadcastSiteRecord(*sites.sites().front());
  }
  std::string first;
  for (Console& console : consoles) {
    QueueMessage m;
    if (!console.Next(m) || m.code != MSG_SITE_RECORD) return false;
    // The first console's body becomes the reference that every later console's body must equal.
    if (first.empty()) first = m.body;
    if (m.body != first || !console.Next(m) || m.code != MSG_SITE_STATUS) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr, "usage: bench_service_load [--clients N] [--sites N] [--seconds N]\n");
    return 2;
  }
  // Discards every service event so the output holds only the benchmark's own lines.
  SetEventSink([](Severity, std::string_view) {});
  Installation installation;
  AddSites(installation, options.sites);
  // Counted before the server and scheduler exist, so the counts taken after both are stopped
  // compare with a process that holds none of theirs.
  std::size_t threads_before = CountEntries("/proc/self/task");
  std::size_t descriptors_before = CountEntries("/proc/self/fd");

  ClientList clients;
  ServiceScheduler scheduler(installation, clients);
  // The consoles are this process's: its own group is trusted, so they are
  // logged on at once whoever runs the benchmark.
  CommandServer::Options server_options = CommandServer::DefaultOptions();
  server_options.trusted_group = getegid();
  // As many as are asked for, past the service's own bound.
  server_options.most_consoles = static_cast<std::size_t>(options.clients);
  CommandServer server(installation, clients, scheduler, server_options);
  // Port 0 lets the system pick the port, and the consoles read it back from server.endpoint().
  if (!server.Start(kLoopback, 0)) return 1;

  // Every console connects and logs on before any worker starts, so the load begins with all
  // sessions in place.
  std::vector<Console> consoles(static_cast<std::size_t>(options.clients));
  for (Console& console : consoles) {
    if (!console.Connect(server.endpoint())) {
      std::fprintf(stderr, "a console could not connect\n");
      return 1;
    }
  }
  std::atomic<long> round_trips{0};
  std::atomic<int> failures{0};
  auto end = Clock::now() + std::chrono::seconds(options.seconds);
  auto start = Clock::now();
  std::vector<std::thread> workers;
  for (Console& console : consoles) {
    // Each console has its own thread, so no console is read by two threads. A failed round trip
    // ends only that worker and counts once.
    workers.emplace_back([&, sites = options.sites] {
      while (Clock::now() < end) {
        if (!console.RoundTrip(sites)) {
          ++failures;
          return;
        }
        ++round_trips;
      }
    });
  }
  for (auto& worker : workers) worker.join();
  double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  // The broadcast is tried only when every round trip succeeded, so each console's stream sits at
  // a frame boundary when the broadcast frames arrive.
  bool broadcast_ok =
      failures == 0 && BroadcastReachesAll(installation.SiteList, consoles, scheduler);

  for (Console& console : consoles) console.Close();
  // Waits up to 60 seconds, polling every 10 ms, for the server to drop the closed sessions and
  // clients before stopping. The after counts are then not taken while teardown is still under
  // way.
  auto deadline = Clock::now() + std::chrono::seconds(60);
  while ((server.session_count() > 0 || clients.Count() > 0) && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  server.Stop();
  scheduler.StopAll();
  std::size_t threads_after = CountEntries("/proc/self/task");
  std::size_t descriptors_after = CountEntries("/proc/self/fd");
  rusage usage{};
  // On Linux, ru_maxrss is in kilobytes.
  getrusage(RUSAGE_SELF, &usage);

  std::printf("clients=%d sites=%d seconds=%.1f round_trips=%ld round_trips_per_second=%.0f\n",
              options.clients, options.sites, elapsed, round_trips.load(),
              static_cast<double>(round_trips.load()) / elapsed);
  std::printf("frames_per_second=%.0f failures=%d broadcast_equal=%s\n",
              static_cast<double>(round_trips.load()) * (2.0 * options.sites + 3) / elapsed,
              failures.load(), broadcast_ok ? "yes" : "no");
  std::printf("threads_before=%zu threads_after=%zu descriptors_before=%zu descriptors_after=%zu "
              "peak_rss_kb=%ld\n",
              threads_before, threads_after, descriptors_before, descriptors_after,
              usage.ru_maxrss);
  installation.SiteList.Clear();
  bool clean = failures == 0 && broadcast_ok && threads_after == threads_before &&
               descriptors_after == descriptors_before;
  return clean ? 0 : 1;
}
