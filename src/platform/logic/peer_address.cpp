#include "platform/logic/peer_address.hpp"

#include <netinet/in.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>

namespace nelv::platform {
namespace {

struct Ipv4Range {
  std::uint32_t network;
  int prefix;
};

// The special-purpose ranges of IANA's IPv4 registry that a fetch must not
// reach, and multicast and the reserved block above it.
constexpr std::array<Ipv4Range, 15> kNonPublicIpv4{{
    {0x00000000, 8},   // "this network"
    {0x0A000000, 8},   // private
    {0x64400000, 10},  // shared address space
    {0x7F000000, 8},   // loopback
    {0xA9FE0000, 16},  // link-local
    {0xAC100000, 12},  // private
    {0xC0000000, 24},  // protocol assignments
    {0xC0000200, 24},  // documentation
    {0xC0586300, 24},  // 6to4 relay anycast
    {0xC0A80000, 16},  // private
    {0xC6120000, 15},  // benchmarking
    {0xC6336400, 24},  // documentation
    {0xCB007100, 24},  // documentation
    {0xE0000000, 4},   // multicast
    {0xF0000000, 4},   // reserved, and the limited broadcast address
}};

bool in_range(std::uint32_t address, const Ipv4Range& range) {
  const std::uint32_t mask = range.prefix == 0 ? 0 : ~std::uint32_t{0} << (32 - range.prefix);
  return (address & mask) == range.network;
}

bool is_public_ipv4(std::uint32_t address) {
  return std::ranges::none_of(
      kNonPublicIpv4, [address](const Ipv4Range& range) { return in_range(address, range); });
}

std::uint32_t ipv4_at(std::span<const std::uint8_t, 16> bytes, std::size_t offset) {
  return (std::uint32_t{bytes[offset]} << 24) | (std::uint32_t{bytes[offset + 1]} << 16) |
         (std::uint32_t{bytes[offset + 2]} << 8) | std::uint32_t{bytes[offset + 3]};
}

bool starts_with(std::span<const std::uint8_t, 16> bytes, std::span<const std::uint8_t> prefix) {
  return std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

struct Ipv6Range {
  std::array<std::uint8_t, 16> network;
  int prefix;
};

bool in_range(std::span<const std::uint8_t, 16> bytes, const Ipv6Range& range) {
  const auto whole = static_cast<std::size_t>(range.prefix / 8);
  if (!std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(whole),
                  range.network.begin()))
    return false;
  const int rest = range.prefix % 8;
  if (rest == 0) return true;
  const auto mask = static_cast<std::uint8_t>(0xFF << (8 - rest));
  return (bytes[whole] & mask) == range.network[whole];
}

// IANA's special-purpose registry marks the IETF's block 2001::/23 as not
// globally reachable (Teredo in it leads to an IPv4 address of its own)
// except for these assignments, which its "Globally Reachable" column calls
// reachable: the PCP, TURN and DNS-SD SRP anycast addresses, AMT, AS112,
// ORCHIDv2 and the drone remote ID tags.
constexpr Ipv6Range kIetfProtocolAssignments{{0x20, 0x01, 0x00, 0x00}, 23};
constexpr std::array<Ipv6Range, 7> kGloballyReachableIetfAssignments{{
    {{0x20, 0x01, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01}, 128},
    {{0x20, 0x01, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x02}, 128},
    {{0x20, 0x01, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x03}, 128},
    {{0x20, 0x01, 0x00, 0x03}, 32},
    {{0x20, 0x01, 0x00, 0x04, 0x01, 0x12}, 48},
    {{0x20, 0x01, 0x00, 0x20}, 28},
    {{0x20, 0x01, 0x00, 0x30}, 28},
}};

// The registry's other blocks inside the global unicast range that are not
// globally reachable.
constexpr std::array<Ipv6Range, 2> kDocumentationIpv6{{
    {{0x20, 0x01, 0x0D, 0xB8}, 32},
    {{0x3F, 0xFF, 0x00, 0x00}, 20},
}};

bool is_public_ipv6(std::span<const std::uint8_t, 16> bytes) {
  constexpr std::array<std::uint8_t, 12> kMapped{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  constexpr std::array<std::uint8_t, 12> kCompatible{};
  constexpr std::array<std::uint8_t, 12> kNat64{0x00, 0x64, 0xFF, 0x9B, 0, 0, 0, 0, 0, 0, 0, 0};
  constexpr std::array<std::uint8_t, 2> kSixToFour{0x20, 0x02};
  // ::, ::1 and the IPv4-compatible block share the twelve zero bytes.
  if (starts_with(bytes, kMapped) || starts_with(bytes, kCompatible) || starts_with(bytes, kNat64))
    return is_public_ipv4(ipv4_at(bytes, 12));
  // A 6to4 address leads to the IPv4 address it carries after its prefix.
  if (starts_with(bytes, kSixToFour)) return is_public_ipv4(ipv4_at(bytes, 2));
  if (in_range(bytes, kIetfProtocolAssignments))
    return std::ranges::any_of(kGloballyReachableIetfAssignments,
                               [bytes](const Ipv6Range& range) { return in_range(bytes, range); });
  if (std::ranges::any_of(kDocumentationIpv6,
                          [bytes](const Ipv6Range& range) { return in_range(bytes, range); }))
    return false;
  const std::uint8_t first = bytes[0];
  const std::uint8_t second = bytes[1];
  if (first == 0xFF) return false;                             // multicast
  if ((first & 0xFE) == 0xFC) return false;                    // unique local
  if (first == 0xFE && (second & 0x80) == 0x80) return false;  // link- and site-local
  // Only the global unicast block is handed out on the internet.
  return (first & 0xE0) == 0x20;
}

}  // namespace

bool is_public_address(const sockaddr& address, socklen_t length) {
  if (address.sa_family == AF_INET && length >= static_cast<socklen_t>(sizeof(sockaddr_in))) {
    sockaddr_in ipv4{};
    std::memcpy(&ipv4, &address, sizeof ipv4);
    return is_public_ipv4(ntohl(ipv4.sin_addr.s_addr));
  }
  if (address.sa_family == AF_INET6 && length >= static_cast<socklen_t>(sizeof(sockaddr_in6))) {
    sockaddr_in6 ipv6{};
    std::memcpy(&ipv6, &address, sizeof ipv6);
    std::array<std::uint8_t, 16> bytes{};
    std::memcpy(bytes.data(), &ipv6.sin6_addr, bytes.size());
    return is_public_ipv6(bytes);
  }
  return false;
}

}  // namespace nelv::platform
