#pragma once
// Which peers a fetch made on a page's behalf may reach: the public
// internet, never this machine or a network of its own.

#include <sys/socket.h>

namespace nelv::platform {

// True for an IPv4 or IPv6 address of the public internet. Loopback,
// unspecified, private, shared (carrier-grade NAT), link-local, unique-local,
// multicast, broadcast, documentation and reserved ranges are not, nor the
// IETF's special-purpose block 2001::/23 (Teredo included) but for the
// assignments in it that are globally reachable, nor an IPv4
// address carried in IPv6 (mapped, compatible or NAT64) that is not; any
// other address family is not either.
bool is_public_address(const sockaddr& address, socklen_t length);

}  // namespace nelv::platform
