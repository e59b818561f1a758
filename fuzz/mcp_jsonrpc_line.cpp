// One line of the MCP server's input: any bytes get a reply or none, never a
// crash, and every reply is one line of JSON.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "mcp/stdio_server.h"
#include "util/json_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view line(reinterpret_cast<const char*>(data), size);
  if (auto reply = mcp::reply_for_line(line)) {
    if (reply->find('\n') != std::string::npos) std::abort();
    if (!kb::parse_json(*reply)) std::abort();
  }
  return 0;
}
