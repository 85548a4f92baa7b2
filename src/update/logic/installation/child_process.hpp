#pragma once
// Starting the system programs an installation needs and waiting for them.

#include <sys/types.h>

#include <expected>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/logic/file_descriptor.hpp"
#include "update/logic/installation/secret_bytes.hpp"

namespace nelv::update {

// Runs argv[0], found on PATH, with the program's own standard streams and
// waits. True when it exited with status 0.
std::expected<bool, std::error_code> run_inheriting(const std::vector<std::string>& argv);

// Runs argv[0] with no input and waits. Gives its standard output when it
// exited with status 0, nothing otherwise; its error output is dropped.
std::expected<std::optional<SecretBytes>, std::error_code> run_for_output(
    const std::vector<std::string>& argv);

// Runs a privilege tool that reads a password from its standard input
// (sudo -S) with its output dropped, and waits. The password goes in only
// once the tool writes to its error output (its prompt) before starting
// anything, and the input ends then; a tool that starts its command without
// asking gets no password at all. Either way the command it runs never finds
// the password on its input. True when it exited with status 0.
std::expected<bool, std::error_code> run_with_password(const std::vector<std::string>& argv,
                                                       const SecretBytes& password);

}  // namespace nelv::update
