// The package recognisers: no prefix of any bytes is two kinds at once, and
// a kind, once recognised, stays recognised when more bytes follow.

#include "update/logic/installation/package_format.hpp"

#include <span>

#include "check.hpp"

using namespace nelv;
using namespace nelv::update;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const unsigned char> bytes(data, size);
  const bool deb = is_deb_package(bytes);
  const bool rpm = is_rpm_package(bytes);
  const bool gzip = is_gzip_stream(bytes);
  fuzz::check(int(deb) + int(rpm) + int(gzip) <= 1, "bytes are of one kind at most");
  if (size > 0) {
    const auto shorter = bytes.first(size - 1);
    fuzz::check(!is_deb_package(shorter) || deb, "a deb stays a deb when bytes follow");
    fuzz::check(!is_rpm_package(shorter) || rpm, "an rpm stays an rpm when bytes follow");
    fuzz::check(!is_gzip_stream(shorter) || gzip, "gzip stays gzip when bytes follow");
  }
  return 0;
}
