// Replaces an AppImage with a package the way an accepted update does, so
// that a test can inject faults into each step and look at what is left.
//
//   appimage_replacer PACKAGE APPIMAGE CANDIDATE...
//
// Prints "installed", or the error text the update dialog would show, and
// exits 0 or 1 accordingly (2 when the package cannot be read).
//
//   appimage_replacer --start APPIMAGE
//
// Does what a start of the AppImage at APPIMAGE does with the leftovers of
// an interrupted replacement, in the candidates TMPDIR and XDG_CACHE_HOME
// name.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

#include "update/installation.hpp"
#include "update/logic/installation/appimage_install.hpp"

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "--start") {
    nelv::update::clear_interrupted_installation(nelv::update::BundleKind::AppImage, argv[2]);
    return 0;
  }
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s PACKAGE APPIMAGE CANDIDATE...\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 2;
  }
  const std::vector<unsigned char> package{std::istreambuf_iterator<char>(in), {}};
  const std::vector<std::filesystem::path> candidates(argv + 3, argv + argc);
  auto installed = nelv::update::install_appimage(package, argv[2], candidates);
  std::printf("%s\n", installed ? "installed" : installed.error().text().c_str());
  return installed ? 0 : 1;
}
