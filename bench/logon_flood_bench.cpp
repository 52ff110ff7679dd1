// The service under a connection flood from one local account outside its
// group, made as that account could make it. The service runs in this
// process on 127.0.0.1 with remote access allowed; each of the others runs
// in a process of its own as its account:
//   - the flood (uid 4242): RATE connections a second, each held until the
//     service answers it (a frame or its close) or HOLD ms pass; with
//     --idle-pairs, that many connections among its own sockets beside it,
//     which fill the kernel's tables;
//   - a member's console ("nobody", whose group is the trusted one),
//     logged on at once, started once a second;
//   - another account's console (uid 4243), which logs on with the remote
//     logon name and password, started once a second.
//   bench_logon_flood [--rate N] [--hold-ms N] [--idle-pairs N] [--seconds N]
// Prints the service's accepts a second, the flood's connections it
// answered in time and those it did not, the member's connect-and-logon and the other account's password
// logon times (median, longest, and the tries that got nowhere within 30
// seconds), the service's event lines per 30 seconds and its peak memory.
// Needs root, to run the accounts.
#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/service_console.h"
#include "engine/site/installation.h"
#include "platform/net/socket.h"
#include "service/client_list.h"
#include "service/command_server.h"
#include "service/event_log.h"
#include "service/message_bodies.h"
#include "service/protocol.h"
#include "service/service_scheduler.h"

extern char** environ;

// The service's accepts, counted where they happen: this program's own
// accept4 stands before the system's.
std::atomic<long> accepted{0};

extern "C" int accept4(int listener, sockaddr* address, socklen_t* length, int flags) {
  using Accept4 = int (*)(int, sockaddr*, socklen_t*, int);
  static const auto system_accept4 = reinterpret_cast<Accept4>(dlsym(RTLD_NEXT, "accept4"));
  const int descriptor = system_accept4(listener, address, length, flags);
  if (descriptor >= 0) ++accepted;
  return descriptor;
}

namespace {

using namespace tf;
using namespace tf::service;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::uint32_t kLoopback = 0x0100007F;  // 127.0.0.1
constexpr int kTryMs = 30000;
constexpr const char* kLogonName = "admin";
constexpr const char* kPassword = "secret";

struct Account {
  uid_t uid;
  gid_t gid;
};
constexpr Account kFlooder{4242, 4242};
constexpr Account kPasswordUser{4243, 4243};
constexpr Account kMember{65534, 65534};  // "nobody"; its group is trusted
// Descriptors enough for the idle pairs and the held connections.
constexpr rlim_t kDescriptors = 1 << 16;

struct Options {
  int rate = 3500;
  int hold_ms = 1000;
  int idle_pairs = 0;
  int seconds = 30;
};

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// ---- the roles, each in a process of its own ----

// Whether the process's input has ended, waiting for it at most timeout_ms.
bool InputEnded(int timeout_ms) {
  const Clock::time_point until = Clock::now() + std::chrono::milliseconds(timeout_ms);
  pollfd input{STDIN_FILENO, POLLIN, 0};
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    const int ready = poll(&input, 1, timeout_ms < 0 ? -1 : static_cast<int>(std::max<long>(left, 0)));
    if (ready > 0) break;
    if (ready == 0 || errno != EINTR) return false;
  }
  char byte;
  return read(STDIN_FILENO, &byte, 1) <= 0;
}

// The connections among the account's own sockets: a listener and `count`
// connections to it, both ends held until the input ends.
int HoldIdlePairs(int count) {
  net::Socket listener;
  net::Endpoint at;
  if (net::Listen(listener, {kLoopback, 0}, net::kLargestBacklog) != 0 ||
      net::LocalEndpoint(listener, at) != 0) {
    return 1;
  }
  std::vector<net::Socket> ends;
  for (int i = 0; i < count; ++i) {
    net::Socket client, server;
    if (net::Connect(client, at, kTryMs) != 0 || net::Accept(listener, server, kTryMs) != 0) {
      return 1;
    }
    ends.push_back(std::move(client));
    ends.push_back(std::move(server));
  }
  std::printf("ready\n");
  std::fflush(stdout);
  while (!InputEnded(-1)) {
  }
  return 0;
}

// The flood: connections opened at the rate, each closed once the service
// answered it or its time is up. A byte on the input asks for the counts
// so far ("opened answered late failed").
class Flood {
 public:
  Flood(net::Endpoint service, int rate, int hold_ms)
      : service_(service), rate_(rate), hold_(std::chrono::milliseconds(hold_ms)),
        generation_(kDescriptors, 0) {}

  int Run() {
    poll_ = epoll_create1(EPOLL_CLOEXEC);
    epoll_event input{EPOLLIN, {}};
    input.data.fd = STDIN_FILENO;
    if (poll_ < 0 || epoll_ctl(poll_, EPOLL_CTL_ADD, STDIN_FILENO, &input) != 0) return 1;
    const Clock::time_point start = Clock::now();
    for (;;) {
      const double due = rate_ * std::chrono::duration<double>(Clock::now() - start).count();
      for (int batch = 0; batch < 1000 && static_cast<double>(opened_ + failed_) < due; ++batch) {
        Open();
      }
      epoll_event events[256];
      int ready = epoll_wait(poll_, events, 256, 1);
      for (int i = 0; i < ready; ++i) {
        int fd = events[i].data.fd;
        if (fd == STDIN_FILENO) {
          char byte;
          if (read(STDIN_FILENO, &byte, 1) <= 0) return 0;
          std::printf("%ld %ld %ld %ld\n", opened_, answered_, late_, failed_);
          std::fflush(stdout);
          continue;
        }
        ++((events[i].events & EPOLLERR) ? failed_ : answered_);
        Drop(fd);
      }
      ExpireHeld();
    }
  }

 private:
  struct Held {
    int fd;
    std::uint64_t generation;
    Clock::time_point until;
  };

  void Open() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = service_.address;
    to.sin_port = htons(static_cast<std::uint16_t>(service_.port));
    epoll_event watch{EPOLLIN | EPOLLRDHUP, {}};
    watch.data.fd = fd;
    if (fd < 0 || static_cast<rlim_t>(fd) >= kDescriptors ||
        (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS) ||
        epoll_ctl(poll_, EPOLL_CTL_ADD, fd, &watch) != 0) {
      if (fd >= 0) close(fd);
      ++failed_;
      return;
    }
    ++opened_;
    generation_[static_cast<std::size_t>(fd)] = ++last_generation_;
    held_.push_back({fd, last_generation_, Clock::now() + hold_});
  }

  void Drop(int fd) {
    generation_[static_cast<std::size_t>(fd)] = 0;
    close(fd);  // closing also takes it out of the epoll set
  }

  void ExpireHeld() {
    const Clock::time_point now = Clock::now();
    while (!held_.empty() && held_.front().until <= now) {
      const Held& oldest = held_.front();
      if (generation_[static_cast<std::size_t>(oldest.fd)] == oldest.generation) {
        ++late_;
        Drop(oldest.fd);
      }
      held_.pop_front();
    }
  }

  const net::Endpoint service_;
  const int rate_;
  const Clock::duration hold_;
  int poll_ = -1;
  // Which opening of a descriptor number is live (0: none), so that a
  // number closed and used again is not expired by its earlier opening.
  std::vector<std::uint64_t> generation_;
  std::uint64_t last_generation_ = 0;
  std::deque<Held> held_;
  long opened_ = 0, answered_ = 0, late_ = 0, failed_ = 0;
};

// A member's console: logged on at once.
bool MemberConnects(net::Endpoint service) {
  bench::BenchConsole console;
  QueueMessage first;
  return console.Connect(service, kTryMs) && console.Next(first, kTryMs) &&
         first.code == MSG_LOGON_STATE;
}

// Another account's console: challenged, and logged on with the password.
bool PasswordLogsOn(net::Endpoint service) {
  bench::BenchConsole console;
  QueueMessage message;
  if (!console.Connect(service, kTryMs) || !console.Next(message, kTryMs) ||
      message.code != MSG_LOGON_CHALLENGE) {
    return false;
  }
  console.Send(CMD_LOGON, 0,
               EncodeLogonRecord(kLogonName, kPassword,
                                 LogonCheck(kLogonName, kPassword, message.parameter)));
  return console.Next(message, kTryMs) && message.code == MSG_LOGON_STATE;
}

// A try started every second until the input ends, each on a thread of its
// own so that one that hangs delays no other; "ok MS" or "failed MS" each.
int TryEverySecond(bool (*attempt)(net::Endpoint), net::Endpoint service) {
  std::mutex output;
  std::vector<std::thread> tries;
  do {
    tries.emplace_back([&output, attempt, service] {
      const Clock::time_point start = Clock::now();
      const bool ok = attempt(service);
      std::lock_guard<std::mutex> guard(output);
      std::printf("%s %.1f\n", ok ? "ok" : "failed", MillisecondsSince(start));
      std::fflush(stdout);
    });
  } while (!InputEnded(1000));
  for (std::thread& attempt_thread : tries) attempt_thread.join();
  return 0;
}

// As many descriptors as may be had (the machine may cap root too), then
// the account.
bool BecomeAccount(const Account& account) {
  rlimit descriptors{kDescriptors, kDescriptors};
  if (setrlimit(RLIMIT_NOFILE, &descriptors) != 0) {
    getrlimit(RLIMIT_NOFILE, &descriptors);
    descriptors.rlim_cur = descriptors.rlim_max;
    setrlimit(RLIMIT_NOFILE, &descriptors);
  }
  return setgroups(0, nullptr) == 0 && setgid(account.gid) == 0 && setuid(account.uid) == 0;
}

// bench_logon_flood --role NAME UID GID PORT [ARGUMENT]
int RunRole(int argc, char** argv) {
  if (argc < 6) return 2;
  const std::string role = argv[2];
  const Account account{static_cast<uid_t>(std::atoi(argv[3])),
                        static_cast<gid_t>(std::atoi(argv[4]))};
  const net::Endpoint service{kLoopback, std::atoi(argv[5])};
  const int argument = argc > 6 ? std::atoi(argv[6]) : 0;
  const int hold_ms = argc > 7 ? std::atoi(argv[7]) : 0;
  if (!BecomeAccount(account)) return 3;
  if (role == "pairs") return HoldIdlePairs(argument);
  if (role == "flood") return Flood(service, argument, hold_ms).Run();
  if (role == "member") return TryEverySecond(MemberConnects, service);
  if (role == "password") return TryEverySecond(PasswordLogsOn, service);
  return 2;
}

// ---- the service's side ----

// A role in a process of its own, its input and output pipes to this one.
class Role {
 public:
  Role(const std::string& name, const Account& account, int port, int argument = 0,
       int hold_ms = 0) {
    int input[2], output[2];
    if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) return;
    std::vector<std::string> words = {"/proc/self/exe", "--role", name,
                                      std::to_string(account.uid), std::to_string(account.gid),
                                      std::to_string(port), std::to_string(argument),
                                      std::to_string(hold_ms)};
    std::vector<char*> args;
    for (std::string& word : words) args.push_back(word.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(input[0]);
    close(output[1]);
    input_ = input[1];
    output_ = fdopen(output[0], "r");
  }
  ~Role() { Finish(); }
  Role(const Role&) = delete;
  Role& operator=(const Role&) = delete;

  std::string ReadLine() {
    char line[256];
    if (output_ == nullptr || std::fgets(line, sizeof line, output_) == nullptr) return {};
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }
  // Asks the flood for its counts.
  std::string Ask() {
    const char byte = '?';
    if (write(input_, &byte, 1) != 1) return {};
    return ReadLine();
  }
  // Ends its input: it starts nothing more.
  void EndInput() {
    if (input_ >= 0) close(input_);
    input_ = -1;
  }
  // Ends its input and returns the rest of its output.
  std::string Finish() {
    EndInput();
    std::string rest;
    for (std::string line = ReadLine(); !line.empty(); line = ReadLine()) rest += line + "\n";
    if (output_ != nullptr) std::fclose(output_);
    output_ = nullptr;
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return rest;
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  FILE* output_ = nullptr;
};

struct FloodCounts {
  long opened = 0, answered = 0, late = 0, failed = 0;
  static FloodCounts Parse(const std::string& line) {
    FloodCounts counts;
    std::istringstream(line) >> counts.opened >> counts.answered >> counts.late >> counts.failed;
    return counts;
  }
};

// "N tries, median M ms, longest L ms, F failed" of a role's "ok MS" and
// "failed MS" lines.
std::string SummariseTries(const std::string& output) {
  std::istringstream lines(output);
  std::vector<double> times;
  int failed = 0;
  std::string outcome;
  double ms = 0;
  while (lines >> outcome >> ms) {
    times.push_back(ms);
    failed += outcome != "ok";
  }
  if (times.empty()) return "no tries";
  std::sort(times.begin(), times.end());
  char text[160];
  std::snprintf(text, sizeof text, "tries=%zu median_ms=%.1f longest_ms=%.1f failed=%d",
                times.size(), times[times.size() / 2], times.back(), failed);
  return text;
}

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const int value = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--rate") == 0) {
      options.rate = value;
    } else if (std::strcmp(argv[i], "--hold-ms") == 0) {
      options.hold_ms = value;
    } else if (std::strcmp(argv[i], "--idle-pairs") == 0) {
      options.idle_pairs = value;
    } else if (std::strcmp(argv[i], "--seconds") == 0) {
      options.seconds = value;
    } else {
      return false;
    }
  }
  return argc % 2 == 1 && options.rate > 0 && options.seconds > 0;
}

int Measure(const Options& options) {
  std::atomic<long> event_lines{0};
  SetEventSink([&event_lines](Severity, std::string_view) { ++event_lines; });
  Installation installation;
  installation.ChangeSettings([](SystemSettings& system) {
    system.AllowRemoteAccess = true;
    system.RemoteLogonName = kLogonName;
    system.RemotePassword = kPassword;
  });
  ClientList clients;
  ServiceScheduler scheduler(installation, clients);
  CommandServer::Options server_options = CommandServer::DefaultOptions();
  server_options.trusted_group = kMember.gid;
  CommandServer server(installation, clients, scheduler, server_options);
  if (!server.Start(kLoopback, 0)) return 1;
  const int port = server.endpoint().port;

  std::unique_ptr<Role> pairs;
  if (options.idle_pairs > 0) {
    pairs = std::make_unique<Role>("pairs", kFlooder, port, options.idle_pairs);
    if (pairs->ReadLine() != "ready") {
      std::fprintf(stderr, "the idle pairs could not be made\n");
      return 1;
    }
  }
  Role flood("flood", kFlooder, port, options.rate, options.hold_ms);
  std::this_thread::sleep_for(2s);  // the flood reaches its rate

  const FloodCounts before = FloodCounts::Parse(flood.Ask());
  const long lines_before = event_lines;
  const long accepted_before = accepted;
  const Clock::time_point start = Clock::now();
  Role member("member", kMember, port);
  Role password("password", kPasswordUser, port);
  std::this_thread::sleep_for(std::chrono::seconds(options.seconds));
  const FloodCounts after = FloodCounts::Parse(flood.Ask());
  const long lines = event_lines - lines_before;
  const long accepts = accepted - accepted_before;
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  member.EndInput();
  password.EndInput();
  const std::string member_tries = member.Finish();
  const std::string password_tries = password.Finish();
  flood.Finish();
  if (pairs) pairs->Finish();
  server.Stop();
  scheduler.StopAll();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);

  const auto per_second = [elapsed](long count) { return static_cast<double>(count) / elapsed; };
  std::printf("rate=%d hold_ms=%d idle_pairs=%d seconds=%.1f\n", options.rate, options.hold_ms,
              options.idle_pairs, elapsed);
  std::printf("accepted_per_second=%.0f\n", per_second(accepts));
  std::printf("flood: opened_per_second=%.0f answered_in_time_per_second=%.0f "
              "late_per_second=%.0f failed_per_second=%.0f\n",
              per_second(after.opened - before.opened),
              per_second(after.answered - before.answered), per_second(after.late - before.late),
              per_second(after.failed - before.failed));
  std::printf("member connect and logon: %s\n", SummariseTries(member_tries).c_str());
  std::printf("other account's password logon: %s\n", SummariseTries(password_tries).c_str());
  std::printf("event_lines_per_30s=%.0f peak_rss_kb=%ld\n", per_second(lines) * 30,
              usage.ru_maxrss);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--role") == 0) return RunRole(argc, argv);
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: bench_logon_flood [--rate N] [--hold-ms N] [--idle-pairs N] "
                 "[--seconds N]\n");
    return 2;
  }
  if (geteuid() != 0) {
    std::fprintf(stderr, "bench_logon_flood: run it as root, to run the accounts\n");
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);  // a role that ended early is told by its output
  return Measure(options);
}
