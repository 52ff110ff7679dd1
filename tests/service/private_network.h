// A network of the test's own: a body run on a thread in a new network
// namespace whose loopback is up and carries one more address, so that a
// console can connect from an address of "this machine" that is not a
// loopback one without touching the machine's own network. The sockets the
// body makes, the threads it starts and the programs it runs are all in
// that network. Making one needs root.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tf::service::test {

// Runs the body there and returns once it is done; false, with the reason
// and without running the body, when the network could not be made.
bool RunInPrivateNetwork(std::uint32_t extra_address, const std::function<void()>& body,
                         std::string& failure);

}  // namespace tf::service::test
