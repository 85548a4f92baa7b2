#pragma once
// Work on a download's buffer that need not hold up the receiving thread:
// hashing the bytes already received for the signature check, and making
// the memory about to be written resident a bounded stretch ahead of the
// writer (the kernel zeroes every new page, which costs about as much as the
// hashing), so that resident memory follows the bytes received. Each has
// a thread of its own, so that on two cores the three share the work.

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <span>
#include <thread>

#include "update/logic/verification/minisign.hpp"

namespace nelv::update {

class HashPipeline {
 public:
  // `buffer` is the whole reserved storage; it must stay where it is until
  // finish() has returned. `verifier` may be null when there is nothing to
  // hash.
  HashPipeline(MinisignVerifier* verifier, std::span<unsigned char> buffer);
  HashPipeline(const HashPipeline&) = delete;
  HashPipeline& operator=(const HashPipeline&) = delete;
  ~HashPipeline() { finish(); }

  // The first `size` bytes of the buffer are written and will not change.
  void published(std::size_t size);

  // Hashes whatever was published and not yet hashed, and stops the threads.
  void finish();

 private:
  void hash();
  void populate();

  MinisignVerifier* verifier_;
  std::span<unsigned char> buffer_;
  std::mutex mutex_;
  std::condition_variable wake_;           // the hasher's
  std::condition_variable populate_wake_;  // the populater's
  std::size_t published_ = 0;
  std::size_t populate_from_ = 0;  // where the populater's next step starts
  bool finishing_ = false;
  std::thread hasher_;
  std::thread populater_;
};

}  // namespace nelv::update
