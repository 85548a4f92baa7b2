# The product's code that needs no GTK, WebKit or X: parsers, policies and the
# small system helpers under them. The shell links these libraries, and so do
# the fuzzing harnesses, which build them with their own compiler and
# sanitizers; one list of sources serves both.

get_filename_component(nelv_src ${CMAKE_CURRENT_LIST_DIR}/../src ABSOLUTE)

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

# Platform core: asset table, permissions, geometry, shortcut parsing, UTF-8,
# file descriptors, operating-system error texts, temporary directories, the
# running executable's path.
add_library(nelv_platform_core STATIC
  ${nelv_src}/platform/asset_table.cpp
  ${nelv_src}/platform/dialog_text.cpp
  ${nelv_src}/platform/executable_path.cpp
  ${nelv_src}/platform/file_descriptor.cpp
  ${nelv_src}/platform/geometry.cpp
  ${nelv_src}/platform/os_error_text.cpp
  ${nelv_src}/platform/global_hotkey_shortcut.cpp
  ${nelv_src}/platform/permissions.cpp
  ${nelv_src}/platform/render_device.cpp
  ${nelv_src}/platform/temp_dir.cpp
  ${nelv_src}/platform/utf8.cpp)
nelv_layer_include_root(nelv_platform_core platform)
target_link_libraries(nelv_platform_core PUBLIC PkgConfig::BROTLIDEC)

# The foundation's logic without the built-in configuration and its pages.
add_library(nelv_core_logic STATIC
  ${nelv_src}/core/json_document.cpp
  ${nelv_src}/core/permission_set.cpp
  ${nelv_src}/core/semver.cpp)
nelv_layer_include_root(nelv_core_logic core)
target_link_libraries(nelv_core_logic PUBLIC nelv_platform_core nlohmann_json::nlohmann_json)

# Values fixed when the program is built: its version, the site, the update
# channel and its key.
configure_file(${nelv_src}/core/build_values.hpp.in
               ${CMAKE_CURRENT_BINARY_DIR}/generated/build_values/build_values.hpp @ONLY)
add_library(nelv_build_values INTERFACE)
target_include_directories(nelv_build_values
  INTERFACE ${CMAKE_CURRENT_BINARY_DIR}/generated/build_values)

# Update core: the readers of what an update channel sends, the endpoints and
# the HTTP client that asks them, the signature check with its hashing
# pipeline, the bundle marker and the release choice.
add_library(nelv_update_core STATIC
  ${nelv_src}/update/body_limit.cpp
  ${nelv_src}/update/bundle.cpp
  ${nelv_src}/update/curl_library.cpp
  ${nelv_src}/update/endpoints.cpp
  ${nelv_src}/update/hash_pipeline.cpp
  ${nelv_src}/update/http_client.cpp
  ${nelv_src}/update/manifest.cpp
  ${nelv_src}/update/minisign.cpp
  ${nelv_src}/update/new_file.cpp
  ${nelv_src}/update/package_format.cpp
  ${nelv_src}/update/release_choice.cpp
  ${nelv_src}/update/rfc3339.cpp
  ${nelv_src}/update/signed_file_name.cpp
  ${nelv_src}/update/tar_appimage.cpp
  ${nelv_src}/update/update_error.cpp)
nelv_layer_include_root(nelv_update_core update)
# libcurl's header only: the library is opened when an update first needs it.
target_include_directories(nelv_update_core PUBLIC ${CURL_INCLUDE_DIRS})
target_link_libraries(nelv_update_core
  PUBLIC nelv_core_logic nelv_build_values nlohmann_json::nlohmann_json
         PkgConfig::SODIUM PkgConfig::ARCHIVE Threads::Threads ${CMAKE_DL_LIBS})

# Integration core: the window-state file and its JSON, desktop entries, the
# launch path, the single-instance names, the page's media declarations, and
# the policies for reloads, engine deaths and new windows.
add_library(nelv_integration_core STATIC
  ${nelv_src}/integration/atomic_file.cpp
  ${nelv_src}/integration/crash_budget.cpp
  ${nelv_src}/integration/desktop_entry.cpp
  ${nelv_src}/integration/launch_path.cpp
  ${nelv_src}/integration/media_declaration.cpp
  ${nelv_src}/integration/new_window_policy.cpp
  ${nelv_src}/integration/reload_backoff.cpp
  ${nelv_src}/integration/single_instance_names.cpp
  ${nelv_src}/integration/window_restore.cpp
  ${nelv_src}/integration/window_state_file.cpp
  ${nelv_src}/integration/window_state_json.cpp)
nelv_layer_include_root(nelv_integration_core integration)
target_link_libraries(nelv_integration_core
  PUBLIC nelv_core_logic nlohmann_json::nlohmann_json)
