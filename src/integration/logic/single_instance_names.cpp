#include "integration/logic/single_instance_names.hpp"

#include <algorithm>

namespace nelv::integration {

SingleInstanceNames single_instance_names(std::string_view identifier) {
  SingleInstanceNames names;
  names.bus_name = std::string(identifier) + ".SingleInstance";
  // Object path elements allow neither "." nor "-", unlike bus names.
  std::string path = names.bus_name;
  std::ranges::replace(path, '.', '/');
  std::ranges::replace(path, '-', '_');
  if (!path.starts_with('/')) path.insert(0, 1, '/');
  names.object_path = std::move(path);
  return names;
}

}  // namespace nelv::integration
