/*
 * Helpers for benchmarks that run installed programs. StageInstall runs TF_CMAKE_COMMAND --install
 * of this build into a folder and, only on success, points TALLYFOX_REGISTRY at that folder's
 * registry. PinServiceAddress then writes into that registry, and RunOwnStep passes it to each
 * child. FreePort and Median stand alone.
 */
#include "bench/staged_install.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "analyze/analyze_process.h"
#include "platform/net/socket.h"
#include "platform/registry/registry.h"

namespace tf::bench {

namespace {
constexpr std::uint32_t kLoopback = 0x0100007F;  // 127.0.0.1
}  // namespace

bool StageInstall(const std::string& folder) {
  const std::string registry = folder + "/registry";
  analyze::AnalyzeResult staged =
      analyze::RunTfAnalyze(TF_CMAKE_COMMAND, {"--install", TF_BINARY_DIR, "--prefix", folder}, true, registry);
  if (staged.status != 0) {
    std::fprintf(stderr, "cannot install into %s: %s\n", folder.c_str(), staged.errors.c_str());
    return false;
  }
  // The variable is overwritten, so this process and every child it starts later use the staged
  // registry.
  setenv("TALLYFOX_REGISTRY", registry.c_str(), 1);
  return true;
}

int FreePort() {
  net::Socket probe;
  // Listening on port 0 makes the system choose a port, which LocalEndpoint reads back.
  net::Listen(probe, net::Endpoint{kLoopback, 0}, 1);
  net::Endpoint at;
  net::LocalEndpoint(probe, at);
  return at.port;
}

bool PinServiceAddress(int port) {
  registry::Key key;
  // The key is opened, not created, so it must already exist in the current registry, as after
  // StageInstall.
  return registry::Key::Open("HKEY_LOCAL_MACHINE\\SOFTWARE\\Tallyfox", registry::KEY_ALL_ACCESS,
                             &key) == registry::ERROR_SUCCESS &&
         key.SetString("TallyfoxAddress", "127.0.0.1") == registry::ERROR_SUCCESS &&
         key.SetDword("TallyfoxPort", static_cast<std::uint32_t>(port)) == registry::ERROR_SUCCESS;
}

bool RunOwnStep(const std::vector<std::string>& step) {
  analyze::AnalyzeResult done = analyze::RunTfAnalyze("/proc/self/exe", step, true, std::getenv("TALLYFOX_REGISTRY"));
  if (done.status != 0) std::fprintf(stderr, "%s", done.errors.c_str());
  return done.status == 0;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  // An even count averages the middle two values, so {1, 3, 4, 9} gives 3.5; an empty list gives
  // 0.
  return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace tf::bench
