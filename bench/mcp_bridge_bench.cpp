// Outside control: one tools/call of a jsx tool through the request-file
// bridge to an in-process editor host (inotify, main queue, atomic writes,
// the server's 15 ms polling), and tools/list of the shipped catalog.
// Reports the median and the 95th percentile of the round trips.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "mcp/bridge.h"
#include "mcp/bridge_host.h"
#include "mcp/stdio_server.h"
#include "mcp/tool_catalog.h"
#include "util/file_io.h"

namespace {

// Creates an empty directory for this process. The process id keeps concurrent runs apart,
// remove_all clears leftovers under a reused id, and the permissions are replaced with owner-only
// access.
std::filesystem::path bench_dir(const char* name) {
  auto dir = std::filesystem::temp_directory_path() / (std::string(name) + "-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
  return dir;
}

void BM_McpToolCallRoundTrip(benchmark::State& state) {
  const auto dir = bench_dir("tavelle-mcp-bench");
  auto queue = std::make_shared<kb::ThreadMainQueue>();
  mcp::NorvMCPBridgeHost::Ports p;
  p.queue = queue;
  // The host and the sending side get the same folder function, so requests and replies meet in
  // one directory.
  auto folder = [dir]() -> kb::Result<std::filesystem::path> { return dir; };
  p.folder = folder;
  // Answers at once with a fixed result, so the round trip measures the transport and not the
  // running of a script.
  p.runScript = [](const std::string&, mcp::NorvMCPBridgeHost::Reply reply) { reply(R"({"ok":true,"engine":"native"})"); };
  p.externalControlEnabled = [] { return true; };
  auto host = mcp::NorvMCPBridgeHost::make(std::move(p));
  // The start is posted and the queue drained before the loop, so that the first request is not
  // charged for it.
  queue->post([host] { host->start(); });
  queue->drain();
  const std::vector<mcp::NorvMCPTool> tools =
      mcp::mcpParseToolCatalog(R"({"tools":[{"name":"t","description":"d","body":"R = {n: A.n};"}]})");
  mcp::NorvMCPCallContext ctx;
  // The context keeps a pointer to the catalog, so tools must outlive it.
  ctx.catalog = &tools;
  ctx.externalControlEnabled = [] { return true; };
  auto env = mcp::NorvMCPBridgeEnvironment::system();
  env.folder = folder;
  // The host already lives in this process, so there is nothing to launch.
  env.launch = [] {};
  // The lambda copies env, so folder and launch have to be set before this line.
  ctx.send = [env](const std::string& s) { return mcp::mcpBridgeSend(s, env); };
  const std::string line = R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"t","arguments":{"n":1}}})";
  std::vector<double> ms;
  for (auto _ : state) {
    // Each call is timed separately because the percentiles need single samples, which the
    // library's mean does not give.
    const auto t0 = std::chrono::steady_clock::now();
    auto reply = mcp::mcpHandleLine(line, ctx);
    if (!reply || reply->find("\"isError\":false") == std::string::npos) {
      state.SkipWithError(reply ? reply->c_str() : "no reply");
      break;
    }
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = ms[ms.size() / 2];
  // With 200 sorted samples the index is 200 * 95 / 100 = 190, the 191st smallest; the median
  // above takes index 100.
  state.counters["p95_ms"] = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
  queue->post([host] { host->stop(); });
  queue->drain();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_McpToolCallRoundTrip)->Iterations(200)->Unit(benchmark::kMillisecond);

void BM_McpToolsList(benchmark::State& state) {
  const char* src = std::getenv("TAVELLE_SOURCE_DIR");
  // Without the environment variable the catalog is looked up relative to the working directory.
  auto text = kb::read_file(std::filesystem::path(src ? src : ".") / "resources/NorvMCPTools.json");
  const std::vector<mcp::NorvMCPTool> tools = mcp::mcpParseToolCatalog(text ? *text : std::string());
  mcp::NorvMCPCallContext ctx;
  ctx.catalog = &tools;
  const std::string line = R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})";
  for (auto _ : state) {
    auto reply = mcp::mcpHandleLine(line, ctx);
    benchmark::DoNotOptimize(reply);
  }
  state.counters["tools"] = static_cast<double>(tools.size());
}
BENCHMARK(BM_McpToolsList)->Unit(benchmark::kMicrosecond);

}  // namespace
