// The machine's own name and addresses, and the first IPv4 address of a
// name, with the system's text for a failure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tf::net {

// 0 and the name, or the errno of gethostname.
int LocalHostName(std::string& name);
// An empty text and the address, or the resolver's text for the failure.
std::string ResolveIpv4(const std::string& name, std::uint32_t& address);

// 0 and the IPv4 addresses of the machine's interfaces, up or not, or the
// errno of getifaddrs (out untouched).
int InterfaceAddresses(std::vector<std::uint32_t>& out);
// 127.0.0.0/8: the machine itself, whatever its interfaces list.
bool IsLoopback(std::uint32_t address);

}  // namespace tf::net
