// stamp_bundle <executable> <DEB|RPM|APP>
//
// Records in a finished executable how it was packaged, by overwriting the
// three letters of its bundle marker in place. The packaging scripts run it on
// the binary they are about to put into a deb, an rpm or an AppImage.

#include <cstdio>
#include <string_view>

#include "update/logic/bundle.hpp"

int main(int argc, char** argv) {
  const auto kind = argc == 3 ? nelv::update::bundle_kind_from_letters(argv[2]) : std::nullopt;
  if (!kind) {
    std::fprintf(stderr, "usage: stamp_bundle <executable> <DEB|RPM|APP>\n");
    return 2;
  }
  if (auto stamped = nelv::update::stamp_bundle_file(argv[1], *kind); !stamped) {
    std::fprintf(stderr, "stamp_bundle: %s\n", stamped.error().c_str());
    return 1;
  }
  return 0;
}
