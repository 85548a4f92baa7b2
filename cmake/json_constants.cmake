# Writes a header of `inline constexpr std::size_t` constants, one for each
# member of a flat JSON object of whole numbers, so that C++ reads the same
# file a page script gets its values from: "maxTextUnits" becomes
# kMaxTextUnits. The header changes only when the numbers do.
function(nelv_json_constants json_path header name_space)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${json_path})
  file(READ ${json_path} json)
  string(JSON count LENGTH "${json}")
  math(EXPR last "${count} - 1")
  set(constants "")
  foreach(index RANGE ${last})
    string(JSON key MEMBER "${json}" ${index})
    string(JSON value GET "${json}" ${key})
    if(NOT value MATCHES "^[0-9]+$")
      message(FATAL_ERROR "${json_path}: ${key} is not a whole number")
    endif()
    string(SUBSTRING ${key} 0 1 first)
    string(TOUPPER ${first} first)
    string(SUBSTRING ${key} 1 -1 rest)
    string(APPEND constants "inline constexpr std::size_t k${first}${rest} = ${value};\n")
  endforeach()
  get_filename_component(source ${json_path} NAME)
  file(CONFIGURE OUTPUT ${header} CONTENT "// Generated from ${source}; do not edit.
#pragma once

#include <cstddef>

namespace ${name_space} {

${constants}
}  // namespace ${name_space}
" @ONLY)
endfunction()
