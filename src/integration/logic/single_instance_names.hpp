#pragma once
// The session-bus names under which the first running instance is found.

#include <string>
#include <string_view>

namespace nelv::integration {

struct SingleInstanceNames {
  std::string bus_name;     // the identifier followed by ".SingleInstance"
  std::string object_path;  // the bus name as a path: "." -> "/", "-" -> "_"
};

SingleInstanceNames single_instance_names(std::string_view identifier);

}  // namespace nelv::integration
