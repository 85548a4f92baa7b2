#include "update/hash_pipeline.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace nelv::update {
namespace {

// Big enough that a step costs one system call per several MiB, small
// enough that the writer soon finds memory made ready for it.
constexpr std::size_t kPopulateStep = 8 << 20;

}  // namespace

HashPipeline::HashPipeline(MinisignVerifier* verifier, std::span<unsigned char> buffer)
    : verifier_(verifier), buffer_(buffer), thread_([this] { run(); }) {}

void HashPipeline::published(std::size_t size) {
  {
    std::lock_guard lock(mutex_);
    published_ = size;
  }
  wake_.notify_one();
}

void HashPipeline::finish() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    finishing_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

// Asks the kernel for the next pages ahead (zeroed, as writing them would
// get them) without changing what is in them, so it is safe while the
// writer works on earlier or even the same pages.
void HashPipeline::populate_next() {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const auto base = reinterpret_cast<std::uintptr_t>(buffer_.data());
  const std::size_t begin = (base + populated_ + page - 1) / page * page - base;
  const std::size_t end = std::min(buffer_.size(), populated_ + kPopulateStep);
  const std::size_t length = end > begin ? (end - begin) / page * page : 0;
  if (length > 0 && ::madvise(buffer_.data() + begin, length, MADV_POPULATE_WRITE) != 0) {
    populated_ = buffer_.size();  // not supported here: the writer's faults do it
    return;
  }
  populated_ = end;
}

void HashPipeline::run() {
  std::size_t hashed = 0;
  for (;;) {
    std::size_t ready;
    bool finishing;
    {
      std::unique_lock lock(mutex_);
      if (published_ == hashed && !finishing_ && populated_ >= buffer_.size()) {
        wake_.wait(lock, [&] { return published_ != hashed || finishing_; });
      }
      ready = published_;
      finishing = finishing_;
    }
    if (ready > hashed) {
      if (verifier_) verifier_->update(buffer_.subspan(hashed, ready - hashed));
      hashed = ready;
    } else if (finishing) {
      return;
    } else {
      populate_next();
    }
  }
}

}  // namespace nelv::update
