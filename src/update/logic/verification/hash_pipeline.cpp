#include "update/logic/verification/hash_pipeline.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <system_error>

namespace nelv::update {
namespace {

// Big enough that a step costs one system call per several MiB, small
// enough that the writer soon finds memory made ready for it. A multiple of
// every page size.
constexpr std::size_t kPopulateStep = 8 << 20;
// How far ahead of the bytes received memory is made resident: a few steps,
// so that the writer rarely waits, and never the whole reserved length that a
// server merely announced.
constexpr std::size_t kPopulateAhead = 4 * kPopulateStep;

}  // namespace

HashPipeline::HashPipeline(MinisignVerifier* verifier, std::span<unsigned char> buffer)
    : verifier_(verifier), buffer_(buffer), hasher_([this] { hash(); }) {
  // Only a help: without it the writer's page faults make the pages.
  try {
    populater_ = std::thread([this] { populate(); });
  } catch (const std::system_error&) {
  }
}

void HashPipeline::published(std::size_t size) {
  bool populate_next;
  {
    std::lock_guard lock(mutex_);
    published_ = size;
    populate_next = published_ + kPopulateAhead > populate_from_;
  }
  wake_.notify_one();
  // Only when the populater has a step to make: not on every chunk.
  if (populate_next) populate_wake_.notify_one();
}

void HashPipeline::finish() {
  if (!hasher_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    finishing_ = true;
  }
  wake_.notify_one();
  populate_wake_.notify_one();
  hasher_.join();
  if (populater_.joinable()) populater_.join();
}

void HashPipeline::hash() {
  std::size_t hashed = 0;
  for (;;) {
    std::size_t ready;
    bool finishing;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return published_ != hashed || finishing_; });
      ready = published_;
      finishing = finishing_;
    }
    if (ready > hashed) {
      if (verifier_) verifier_->update(buffer_.subspan(hashed, ready - hashed));
      hashed = ready;
    } else if (finishing) {
      return;
    }
  }
}

// Asks the kernel for the pages ahead as writing them would get them, but
// without changing what is in them, so it is safe while the writer works on
// earlier or even the same pages.
void HashPipeline::populate() {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const auto base = reinterpret_cast<std::uintptr_t>(buffer_.data());
  const std::size_t first = (base + page - 1) / page * page - base;
  for (std::size_t at = first; at < buffer_.size(); at += kPopulateStep) {
    {
      std::unique_lock lock(mutex_);
      populate_from_ = at;
      populate_wake_.wait(lock, [&] { return finishing_ || published_ + kPopulateAhead > at; });
      if (finishing_) return;
    }
    const std::size_t length = std::min(kPopulateStep, (buffer_.size() - at) / page * page);
    // Not supported here: the writer's page faults do it.
    if (length == 0 || ::madvise(buffer_.data() + at, length, MADV_POPULATE_WRITE) != 0) return;
  }
}

}  // namespace nelv::update
