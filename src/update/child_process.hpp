#pragma once
// Starting the system programs an installation needs and waiting for them.

#include <sys/types.h>

#include <expected>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/file_descriptor.hpp"
#include "update/secret_bytes.hpp"

namespace nelv::update {

// Runs argv[0], found on PATH, with the program's own standard streams and
// waits. True when it exited with status 0.
std::expected<bool, std::error_code> run_inheriting(const std::vector<std::string>& argv);

// Runs argv[0] with no input and waits. Gives its standard output when it
// exited with status 0, nothing otherwise; its error output is dropped.
std::expected<std::optional<SecretBytes>, std::error_code> run_for_output(
    const std::vector<std::string>& argv);

// Runs argv[0] with `input` on its standard input, then end of input, and
// its output dropped; waits. True when it exited with status 0.
std::expected<bool, std::error_code> run_with_input(const std::vector<std::string>& argv,
                                                    const SecretBytes& input);

}  // namespace nelv::update
