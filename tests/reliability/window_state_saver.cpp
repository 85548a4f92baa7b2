// Saves the window state file the way the shell does at exit, over and over,
// so that a test can kill it at any moment or fill its disk and then look at
// what is left.
//
//   window_state_saver loop DIR FIRST   saves generations FIRST, FIRST+1, ...
//                                       until killed; prints each generation
//                                       once its save has returned
//   window_state_saver save DIR G       saves generation G once; exit 1 with
//                                       the error on standard error
//   window_state_saver check DIR        prints the generation the file holds
//                                       when it is exactly the text a save of
//                                       that generation writes; exit 1 if not
//
// Generations differ in their number of records, so that their files differ
// in length as well as in content.

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "integration/logic/window_state_file.hpp"
#include "integration/logic/window_state_json.hpp"

namespace {

using namespace nelv;

integration::WindowStateMap generation_states(unsigned long generation) {
  integration::WindowStateMap states;
  const unsigned long records = 1 + generation % 40;
  for (unsigned long i = 0; i < records; ++i) {
    integration::WindowState state;
    state.width = static_cast<std::uint32_t>(generation);
    state.height = static_cast<std::uint32_t>(i + 1);
    state.x = -static_cast<std::int32_t>(generation % 100000);
    state.maximized = generation % 2 == 0;
    states.emplace("window-" + std::to_string(i), state);
  }
  return states;
}

int save(const char* directory, unsigned long generation) {
  if (auto saved = integration::save_window_state_file(directory, generation_states(generation));
      !saved) {
    std::fprintf(stderr, "%s\n", saved.error().c_str());
    return 1;
  }
  return 0;
}

int loop(const char* directory, unsigned long first) {
  for (unsigned long generation = first;; ++generation) {
    if (save(directory, generation) != 0) return 1;
    std::printf("%lu\n", generation);
    std::fflush(stdout);
  }
}

int check(const std::string& directory) {
  std::ifstream in(directory + "/" + std::string(integration::kWindowStateFileName),
                   std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "no state file\n");
    return 1;
  }
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  const auto states = integration::parse_window_states(text);
  if (!states || states->empty()) {
    std::fprintf(stderr, "not a state file: %s\n", states ? "no records" : states.error().c_str());
    return 1;
  }
  const unsigned long generation = states->begin()->second.width;
  if (text != integration::format_window_states(generation_states(generation))) {
    std::fprintf(stderr, "a state file, but not one that generation %lu wrote\n", generation);
    return 1;
  }
  std::printf("%lu\n", generation);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (mode == "loop" && argc == 4) return loop(argv[2], std::stoul(argv[3]));
  if (mode == "save" && argc == 4) return save(argv[2], std::stoul(argv[3]));
  if (mode == "check" && argc == 3) return check(argv[2]);
  std::fprintf(stderr, "usage: %s loop DIR FIRST | save DIR GENERATION | check DIR\n", argv[0]);
  return 2;
}
