/*
 * Checks which socket addresses is_public_address lets through, mostly from tables of written
 * addresses with the expected answer. Each table entry goes through public_text, which turns the
 * text into the socket structure the function takes. The last test fills its structures by hand,
 * because a wrong family or a cut-off length cannot be written as an address text.
 */
#include "platform/logic/peer_address.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <string>

namespace nelv::platform {
namespace {

bool public_text(const std::string& text) {
  sockaddr_in ipv4{};
  if (inet_pton(AF_INET, text.c_str(), &ipv4.sin_addr) == 1) {
    ipv4.sin_family = AF_INET;
    return is_public_address(reinterpret_cast<const sockaddr&>(ipv4), sizeof ipv4);
  }
  sockaddr_in6 ipv6{};
  // A mistyped table entry is reported here with its text, but the check below still runs on it.
  EXPECT_EQ(inet_pton(AF_INET6, text.c_str(), &ipv6.sin6_addr), 1) << text;
  ipv6.sin6_family = AF_INET6;
  return is_public_address(reinterpret_cast<const sockaddr&>(ipv6), sizeof ipv6);
}

TEST(PeerAddress, OnlyThePublicInternetIsReachable) {
  const struct {
    const char* address;
    bool reachable;
  } cases[] = {
      {"93.184.216.34", true},
      {"8.8.8.8", true},
      {"172.32.0.1", true},
      {"100.128.0.1", true},
      {"127.0.0.1", false},
      {"127.255.255.254", false},
      {"0.0.0.0", false},
      {"10.1.2.3", false},
      {"172.16.0.1", false},
      {"172.31.255.255", false},
      {"192.168.1.1", false},
      {"100.64.0.1", false},
      {"169.254.169.254", false},
      {"224.0.0.251", false},
      {"255.255.255.255", false},
      {"198.18.0.1", false},
      {"2a00:1450:4001:82a::200e", true},
      {"::1", false},
      {"::", false},
      {"fe80::1", false},
      {"fd00::1", false},
      {"ff02::1", false},
      {"2001:db8::1", false},
      {"::ffff:127.0.0.1", false},
      {"::ffff:192.168.0.1", false},
      {"::ffff:93.184.216.34", true},
      {"::127.0.0.1", false},
      {"64:ff9b::10.0.0.1", false},
      {"64:ff9b::93.184.216.34", true},
      {"2002:7f00:1::1", false},
      {"2002:c0a8:101::", false},
      {"2002:a9fe:a9fe::1", false},
      {"2002:5db8:d822::1", true},
  };
  for (const auto& [address, reachable] : cases)
    EXPECT_EQ(public_text(address), reachable) << address;
}

// The IETF's block 2001::/23 by the special-purpose registry's "Globally
// Reachable" column: Teredo (which leads to an IPv4 address of its own),
// benchmarking, the deprecated ORCHID block and what is not assigned yet are
// not; the anycast services, AMT, AS112 and ORCHIDv2 and the drone tags are.
TEST(PeerAddress, TheIetfBlockOnlyWhereTheRegistryCallsItGloballyReachable) {
  // 2001:1ff:ffff::1 is still inside the /23 and 2001:200::1 is the first prefix after it.
  const struct {
    const char* address;
    bool reachable;
  } cases[] = {
      {"2001::1", false},
      {"2001:0:4136:e378:8000:63bf:3fff:fdd2", false},
      {"2001:0:ffff:ffff:ffff:ffff:ffff:ffff", false},
      {"2001:1::1", true},
      {"2001:1::2", true},
      {"2001:1::3", true},
      {"2001:1::4", false},
      {"2001:2::1", false},
      {"2001:2:0:ffff::1", false},
      {"2001:3::1", true},
      {"2001:3:ffff::1", true},
      {"2001:4:112::1", true},
      {"2001:4:113::1", false},
      {"2001:10::1", false},
      {"2001:20::1", true},
      {"2001:2f:ffff::1", true},
      {"2001:30::1", true},
      {"2001:40::1", false},
      {"2001:1ff:ffff::1", false},
      {"2001:200::1", true},
      {"3fff::1", false},
      {"3fff:fff::1", false},
      {"3fff:1000::1", true},
  };
  for (const auto& [address, reachable] : cases)
    EXPECT_EQ(public_text(address), reachable) << address;
}

TEST(PeerAddress, AnotherFamilyOrAShortAddressIsRefused) {
  sockaddr_in ipv4{};
  ipv4.sin_family = AF_INET;
  inet_pton(AF_INET, "93.184.216.34", &ipv4.sin_addr);
  // The first table accepts this same address, so only the length, shorter than a sockaddr_in, can
  // cause the refusal.
  EXPECT_FALSE(is_public_address(reinterpret_cast<const sockaddr&>(ipv4), 4));
  sockaddr unix_address{};
  unix_address.sa_family = AF_UNIX;
  EXPECT_FALSE(is_public_address(unix_address, sizeof unix_address));
}

}  // namespace
}  // namespace nelv::platform
