/*
 * Finds test data in the source tree, reads and writes whole files, and manages temporary folders;
 * file errors fail the running test instead of throwing.
 */
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace tavelle::test {

std::filesystem::path source_path(std::string_view relative) {
  return std::filesystem::path(TAVELLE_SOURCE_DIR) / std::string(relative);
}

std::filesystem::path data_path(std::string_view relative) {
  return source_path("tests") / "data" / std::string(relative);
}

std::string read_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "cannot read " << p;
    return {};
  }
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_bytes(const std::filesystem::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The stream remembers errors, so this one check covers both the open and the write.
  if (!out) ADD_FAILURE() << "cannot write " << p;
}

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/tavelle-test-XXXXXX";
  // mkdtemp fills in the X's in place, so tmpl holds the real name afterwards.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  // With an error code, a failed removal cannot throw out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace tavelle::test
