# The product's code that needs no GTK, WebKit or X: parsers, policies and the
# small system helpers under them. The shell links these libraries, and so do
# the fuzzing harnesses, which build them with their own compiler and
# sanitizers; one list of sources serves both.

get_filename_component(nelv_src ${CMAKE_CURRENT_LIST_DIR}/../src ABSOLUTE)
include(${CMAKE_CURRENT_LIST_DIR}/json_constants.cmake)

# The layers, lowest first: platform -> core -> integration and update ->
# shell. Sources include headers as "<layer>/<file>.hpp", so each layer gets an
# include root of its own in the build tree that holds links to the folders of
# the layers it may see, and nothing else: an include of a layer above fails
# to compile. A library exports its layer's root to what links it; the roots
# grow with the layers, so a higher layer sees all it may.
set(nelv_layer_platform platform)
set(nelv_layer_core platform core)
set(nelv_layer_integration platform core integration)
set(nelv_layer_update platform core update)
set(nelv_layer_shell platform core shell integration update)

function(nelv_layer_include_root target layer)
  set(root ${CMAKE_BINARY_DIR}/include_roots/${layer})
  foreach(folder IN LISTS nelv_layer_${layer})
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${nelv_src}/${folder} ${root}/${folder} SYMBOLIC)
  endforeach()
  target_include_directories(${target} PUBLIC ${root})
endfunction()

# Each layer's code that needs no GTK, GLib, WebKit or X lives in its logic/
# folder (grouped in folders of its own where it is large); the layer's pure
# library is that folder, whatever lands in it.
function(nelv_logic_library target layer)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${nelv_src}/${layer}/logic/*.cpp)
  add_library(${target} STATIC ${sources})
  nelv_layer_include_root(${target} ${layer})
endfunction()

# Platform logic: asset table, permissions, geometry, shortcut parsing, UTF-8,
# file descriptors, operating-system error texts, temporary directories, the
# running executable's path, named threads, the worker pool and the HTTP
# client with the peer addresses it may reach.
nelv_logic_library(nelv_platform_logic platform)
# libcurl's header only: the library is opened when a transfer first needs it.
target_include_directories(nelv_platform_logic PUBLIC ${CURL_INCLUDE_DIRS})
target_link_libraries(nelv_platform_logic PUBLIC PkgConfig::BROTLIDEC Threads::Threads ${CMAKE_DL_LIBS})

# The foundation's logic without the built-in configuration and its pages.
add_library(nelv_core_logic STATIC
  ${nelv_src}/core/json_document.cpp
  ${nelv_src}/core/permission_set.cpp
  ${nelv_src}/core/semver.cpp)
nelv_layer_include_root(nelv_core_logic core)
target_link_libraries(nelv_core_logic PUBLIC nelv_platform_logic nlohmann_json::nlohmann_json)

# The watch on the web engine's process: how often its memory is read, when
# after the site's first load its footprint is taken, how long a stopped page
# and a paused track must stand still before they are loaded again, and the
# least headroom of
# its budget over the footprint. Set here, not with the other built-in values
# at the top, because the fuzzing harnesses build these libraries without
# the top-level project, and a number left empty would not compile.
set(NELV_WEB_PROCESS_CHECK_SECONDS 60 CACHE STRING "Seconds between readings of the web process's memory")
set(NELV_WEB_PROCESS_FOOTPRINT_SECONDS 600 CACHE STRING
    "Seconds after the site's first load that its web process's footprint is taken")
set(NELV_WEB_PROCESS_QUIET_SECONDS 300 CACHE STRING
    "Seconds a stopped page stands still before its web process may start afresh")
set(NELV_WEB_PROCESS_PAUSED_SECONDS 1800 CACHE STRING
    "Seconds a paused track stands still before its web process may start afresh")
set(NELV_WEB_PROCESS_HEADROOM_MIB 256 CACHE STRING
    "Least MiB of the web process's budget over its footprint")
# Set here for the same reason.
set(NELV_HIDDEN_SITE_RETRY_SECONDS 60 CACHE STRING
    "Seconds between loads of the site after a network failure while no window shows it")

# Values fixed when the program is built: its version, the site, the update
# channel and its key.
configure_file(${nelv_src}/core/build_values.hpp.in
               ${CMAKE_CURRENT_BINARY_DIR}/generated/build_values/build_values.hpp @ONLY)
add_library(nelv_build_values INTERFACE)
target_include_directories(nelv_build_values
  INTERFACE ${CMAKE_CURRENT_BINARY_DIR}/generated/build_values)

# Update logic: the readers of what an update channel sends, the endpoints
# that are asked, the download and its signature check, the
# bundle marker, the release choice and the package installers.
nelv_logic_library(nelv_update_logic update)
target_link_libraries(nelv_update_logic
  PUBLIC nelv_core_logic nelv_build_values nlohmann_json::nlohmann_json
         PkgConfig::SODIUM PkgConfig::ARCHIVE Threads::Threads)

# Integration logic: the window-state file and its JSON, desktop entries, the
# launch path, the single-instance names, the page's media declarations, and
# the policies for reloads, engine deaths and new windows.
nelv_logic_library(nelv_integration_logic integration)
target_link_libraries(nelv_integration_logic
  PUBLIC nelv_core_logic nlohmann_json::nlohmann_json)
# The bounds the page's media-session script keeps to, read from the file the
# script is built with.
set(limits ${CMAKE_CURRENT_BINARY_DIR}/generated/media_session_limits)
nelv_json_constants(${nelv_src}/integration/page_scripts/media_session_limits.json
                    ${limits}/media_session_limits.hpp nelv::integration)
target_include_directories(nelv_integration_logic PUBLIC ${limits})
