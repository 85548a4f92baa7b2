/*
 * Starts small shell programs through the three ways of running a child and checks what each
 * reports: the exit status alone, the output it printed, or the outcome of handing it a password.
 * The password is sent only after the child has printed a prompt on its standard error, so the
 * scripts differ in whether they prompt and whether they read.
 */
#include "update/logic/installation/child_process.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/logic/temp_dir.hpp"

namespace nelv::update {
namespace {

namespace fs = std::filesystem;

SecretBytes secret(std::string_view text) {
  SecretBytes bytes;
  bytes.append(text);
  return bytes;
}

TEST(ChildProcess, ExitStatusDecides) {
  EXPECT_EQ(run_inheriting({"true"}), true);
  EXPECT_EQ(run_inheriting({"sh", "-c", "exit 3"}), false);
  // The shell ends itself with a signal. That counts as an unsuccessful run, like exit 3; only a
  // program that cannot be started gives an error.
  EXPECT_EQ(run_inheriting({"sh", "-c", "kill -TERM $$"}), false);
  auto missing = run_inheriting({"nelv-no-such-program"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), std::errc::no_such_file_or_directory);
}

TEST(ChildProcess, OutputOnlyOfAProgramThatSucceeded) {
  auto printed = run_for_output({"sh", "-c", "printf ' pass\\n'; echo noise >&2"});
  ASSERT_TRUE(printed && *printed);
  // The leading space and the newline must survive, and the text written to standard error must
  // not appear.
  EXPECT_EQ((*printed)->view(), " pass\n");
  auto cancelled = run_for_output({"sh", "-c", "printf typed; exit 1"});
  ASSERT_TRUE(cancelled);
  // Three outcomes are kept apart: output, an empty optional when the program failed even though
  // it had printed something, and an error when it never started.
  EXPECT_FALSE(*cancelled);
  EXPECT_FALSE(run_for_output({"nelv-no-such-program"}));
}

TEST(ChildProcess, InputReachesTheProgramWhole) {
  auto dir = platform::TempDir::create(fs::temp_directory_path(), "nelv-child-test-");
  ASSERT_TRUE(dir);
  const fs::path received = dir->path() / "received";
  // With sh -c, the first argument after the script becomes $0, here the path to write to. cat
  // reads until end of input, so the run can finish only if the child's input is closed after the
  // password.
  EXPECT_EQ(run_with_password(
                {"sh", "-c", "printf 'Password: ' >&2; exec cat > \"$0\"", received.string()},
                secret("pw\n")),
            true);
  std::ifstream in(received, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "pw\n");
}

TEST(ChildProcess, ACommandStartedWithoutAPromptNeverFindsThePassword) {
  // Like sudo with cached credentials: no prompt, the command runs at once
  // (as a child) and reads its input to the end.
  auto dir = platform::TempDir::create(fs::temp_directory_path(), "nelv-child-test-");
  ASSERT_TRUE(dir);
  const fs::path received = dir->path() / "received";
  EXPECT_EQ(run_with_password({"sh", "-c", "cat > \"$0\"; exit 0", received.string()},
                              secret("secret\n")),
            true);
  std::ifstream in(received, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "");
}

TEST(ChildProcess, AProgramThatWillNotReadIsAnErrorNotASignal) {
  // More than a pipe holds, so the write meets the closed pipe; this process
  // must get EPIPE instead of being ended by SIGPIPE.
  const auto input = secret(std::string(4 << 20, 'x'));
  auto written = run_with_password({"sh", "-c", "echo 'Password:' >&2; exit 0"}, input);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), std::errc::broken_pipe);
}

}  // namespace
}  // namespace nelv::update
