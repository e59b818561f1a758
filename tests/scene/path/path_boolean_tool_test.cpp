/*
 * Runs the path-boolean executable as a child process and checks its standard output, exit code
 * and error text. Both tests go through one helper that builds a shell command, reads stdout from
 * a pipe and stderr from a temporary file. Results are compared by sampled area rather than by
 * path text, so the tool may choose other start points or segment splits. Both tests are skipped
 * when the executable has not been built.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "area_test_util.h"

namespace svgscene {
namespace {

using area_test::sampled_area;

// The tool is expected beside the running test binary, found through /proc, so the working
// directory does not matter.
std::filesystem::path path_boolean_tool() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "path-boolean";
}

// Runs the tool with shell-quoted arguments; returns stdout, sets the exit
// code and the standard error text.
std::string path_boolean_tool_run_tool(const std::string& args, int& code, std::string* err = nullptr) {
  // One file per process: the test cases run in parallel processes under ctest.
  const std::filesystem::path err_file =
      std::filesystem::temp_directory_path() / ("path_boolean_tool_test." + std::to_string(getpid()) + ".err");
  // The arguments reach the shell as they are, so callers must quote path data themselves. popen
  // captures stdout only, which is why stderr goes to a file.
  const std::string cmd = path_boolean_tool().string() + " " + args + " 2>" + err_file.string();
  FILE* pipe = popen(cmd.c_str(), "r");
  std::string out;
  if (!pipe) {
    code = -1;
    return out;
  }
  char buf[512];
  std::size_t got = 0;
  while ((got = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, got);
  // pclose waits for the child to end, so the error file is complete before it is read below.
  const int status = pclose(pipe);
  // A child ended by a signal gives -1, which matches neither the 0 nor the 1 that the tests
  // expect.
  code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (err) {
    err->clear();
    if (FILE* f = std::fopen(err_file.c_str(), "r")) {
      while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) err->append(buf, got);
      std::fclose(f);
    }
  }
  std::filesystem::remove(err_file);
  return out;
}

TEST(PathBooleanTool, OperationsByArea) {
  if (!std::filesystem::exists(path_boolean_tool())) GTEST_SKIP() << "path-boolean not built";
  const std::string a = "'M0 0 L100 0 L100 100 L0 100 Z'";
  const std::string b = "'M50 50 L150 50 L150 150 L50 150 Z'";
  const std::string ring = "'M0 0 L100 0 L100 100 L0 100 Z M25 25 L75 25 L75 75 L25 75 Z'";
  struct Case {
    std::string args;
    double area;
  };
  // The squares overlap in 50 x 50, so union is 20000 - 2500 and exclude takes off another 2500.
  // Both ring contours run the same way, so the hole counts as filled by default (10000 - 400) and
  // as empty under evenodd (10000 - 2500). The square-capped line covers 12 x 2. The outlined
  // square is 110² - 90² = 4000, less four bevelled corners of 12.5 each.
  const Case cases[] = {
      {"union " + a + " " + b, 17500},
      {"minus " + a + " " + b, 7500},
      {"intersect " + a + " " + b, 2500},
      {"exclude " + a + " " + b, 15000},
      {"minus " + ring + " 'M40 40 L60 40 L60 60 L40 60 Z'", 9600},
      {"minus " + ring + " 'M40 40 L60 40 L60 60 L40 60 Z' --rule1 evenodd", 7500},
      {"intersect " + b + " " + ring + " --rule2 evenodd", 2500 - 625},
      {"outline 'M0 0 L10 0' --width 2 --cap square", 24},
      {"outline 'M0 0 L100 0 L100 100 L0 100 Z' --width 10 --join bevel", 4000 - 50},
      {"offset " + a + " --distance 10 --join round", 14400 - (4 - 3.14159265358979) * 100},
      {"offset " + a + " --distance -10", 6400},
  };
  for (const Case& c : cases) {
    int code = 0;
    const std::string out = path_boolean_tool_run_tool(c.args, code);
    EXPECT_EQ(code, 0) << c.args;
    ASSERT_FALSE(out.empty()) << c.args;
    EXPECT_EQ(out.back(), '\n') << c.args;
    EXPECT_EQ(out.find('\n'), out.size() - 1) << c.args;
    EXPECT_NEAR(sampled_area(out), c.area, 3) << c.args << "\n" << out;
  }
  // An empty result is a success printed as a bare newline. An inset of 60 exceeds the square's
  // half width of 50, so nothing is left.
  int code = 0;
  EXPECT_EQ(path_boolean_tool_run_tool("offset " + a + " --distance -60", code), "\n");
  EXPECT_EQ(code, 0);
  EXPECT_EQ(path_boolean_tool_run_tool("intersect " + a + " 'M300 0 L400 0 L400 10 Z'", code), "\n");
  EXPECT_EQ(code, 0);
}

TEST(PathBooleanTool, OneLineErrors) {
  if (!std::filesystem::exists(path_boolean_tool())) GTEST_SKIP() << "path-boolean not built";
  const char* const bad[] = {
      "union 'M0 0 L' 'M0 0 L1 1 Z'",
      "union 'M0 0 L1 1 Z' 'M0 0 Lx'",
      "union 'M0 0 L1 1 Z'",
      "glue 'M0 0' 'M0 0'",
      "union 'M0 0' 'M0 0' --rule1 winding",
      "outline 'M0 0 L1 0' --width wide",
      "offset 'M0 0 L1 0 Z'",
      "union 'M0 0' 'M0 0' --rule2",
      "union",
  };
  for (const char* args : bad) {
    int code = 0;
    std::string err;
    EXPECT_EQ(path_boolean_tool_run_tool(args, code, &err), "") << args;
    EXPECT_EQ(code, 1) << args;
    ASSERT_FALSE(err.empty()) << args;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << args << ": " << err;
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(err.rfind("path-boolean: ", 0), 0u) << err;
  }
}

}  // namespace
}  // namespace svgscene
