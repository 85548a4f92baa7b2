/*
 * Runs a callable on a new thread and blocks until it has returned.
 */
#include "platform/logic/named_thread.hpp"

#include <pthread.h>

#include <cstring>

namespace nelv::platform {
namespace {

struct ThreadStart {
  const char* name;
  std::function<void()> work;
};

void* thread_main(void* data) {
  auto* start = static_cast<ThreadStart*>(data);
  pthread_setname_np(pthread_self(), start->name);
  start->work();
  return nullptr;
}

}  // namespace

std::expected<void, std::string> run_on_named_thread(const char* name, std::size_t stack_size,
                                                     std::function<void()> work) {
  ThreadStart start{name, std::move(work)};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  int status = pthread_attr_setstacksize(&attributes, stack_size);
  pthread_t thread{};
  // The thread receives a pointer to the local `start`; the join below keeps that object alive for
  // as long as the thread uses it.
  if (status == 0) status = pthread_create(&thread, &attributes, thread_main, &start);
  pthread_attr_destroy(&attributes);
  // pthread calls return their error number instead of setting errno, so `status` is what gets
  // translated.
  if (status != 0) return std::unexpected(std::strerror(status));
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace nelv::platform
