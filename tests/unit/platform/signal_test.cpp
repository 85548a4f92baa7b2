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

TEST(Signal, AListenerThatDestroysTheSignalEndsTheEmit) {
  auto signal = std::make_optional<Signal<int>>();
  int destroyer_saw = 0;
  int later_told = 0;
  signal->connect([&signal, &destroyer_saw](int value) {
    signal.reset();
    // The listener under way is still whole after its signal went.
    destroyer_saw = value;
  });
  signal->connect([&later_told](int) { ++later_told; });
  signal->emit(7);
  EXPECT_EQ(destroyer_saw, 7);
  // Its owner is gone: nobody else is told of it.
  EXPECT_EQ(later_told, 0);
}

}  // namespace
}  // namespace nelv::platform
