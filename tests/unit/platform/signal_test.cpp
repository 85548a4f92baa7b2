#include "platform/logic/signal.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nelv::platform {
namespace {

TEST(Signal, TellsListenersInOrderEachInPlace) {
  Signal<int> signal;
  std::vector<std::string> told;
  signal.connect([&told, calls = 0](int value) mutable {
    told.push_back("first " + std::to_string(value) + " call " + std::to_string(++calls));
  });
  signal.connect([&told](int value) { told.push_back("second " + std::to_string(value)); });
  signal.emit(1);
  signal.emit(2);
  // The first listener's own count goes on from one emit to the next.
  EXPECT_EQ(told,
            (std::vector<std::string>{"first 1 call 1", "second 1", "first 2 call 2", "second 2"}));
}

TEST(Signal, AListenerAddedWhileEmittingIsFirstToldByTheNextEmit) {
  Signal<> signal;
  int added_told = 0;
  bool added = false;
  signal.connect([&] {
    if (!std::exchange(added, true)) signal.connect([&added_told] { ++added_told; });
  });
  signal.emit();
  EXPECT_EQ(added_told, 0);
  signal.emit();
  EXPECT_EQ(added_told, 1);
}

TEST(Signal, TheEmitUnderWayEndsSafelyWhenAListenerDestroysTheSignal) {
  auto signal = std::make_optional<Signal<>>();
  int later_told = 0;
  signal->connect([&signal] { signal.reset(); });
  signal->connect([&later_told] { ++later_told; });
  signal->emit();
  // Told as one of the listeners the emit began with.
  EXPECT_EQ(later_told, 1);
}

}  // namespace
}  // namespace nelv::platform
