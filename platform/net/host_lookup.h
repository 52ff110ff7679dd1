// The machine's own name and the first IPv4 address of a name, with the
// system's text for a failure.
#pragma once

#include <cstdint>
#include <string>

namespace tf::net {

// 0 and the name, or the errno of gethostname.
int LocalHostName(std::string& name);
// An empty text and the address, or the resolver's text for the failure.
std::string ResolveIpv4(const std::string& name, std::uint32_t& address);

}  // namespace tf::net
