/*
 * Two tables of cases pin down pure checks: one on an engine version, the other on the text of a
 * switch that may be unset.
 */
#include "platform/logic/engine_collection_help.hpp"

#include <gtest/gtest.h>

namespace nelv::platform {
namespace {

// The major number decides first: 1.99 lacks the observer despite its high minor, and 3.0 has it
// despite its low one.
TEST(EngineCollectionHelp, EnginesBefore252LackTheRunLoopObserver) {
  const struct {
    unsigned major, minor;
    bool lacks;
  } cases[] = {
      {2, 50, true},  {2, 51, true},  {2, 40, true}, {1, 99, true},
      {2, 52, false}, {2, 53, false}, {3, 0, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(engine_lacks_run_loop_observer(c.major, c.minor), c.lacks)
        << c.major << "." << c.minor;
}

// Null and empty both count as on. Case matters, so "OFF" leaves the switch on while "off" turns
// it off.
TEST(EngineCollectionHelp, OnlyTheWordsForOffSwitchOff) {
  const struct {
    const char* value;
    bool on;
  } cases[] = {
      {nullptr, true}, {"", true},   {"1", true},    {"on", true},  {"yes", true},
      {"OFF", true},   {"0", false}, {"off", false}, {"no", false}, {"false", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(switched_on(c.value), c.on) << (c.value ? c.value : "unset");
}

}  // namespace
}  // namespace nelv::platform
