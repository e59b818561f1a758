#pragma once
// Outside control in the windowed program: the MCP bridge host and the
// external script runner over the document windows, started when launching
// has finished and stopped when the program ends.
#include <memory>

#include "util/main_queue.h"

class NorvDocumentController;
class QtUiHost;

namespace mcp {
class NorvMCPBridgeHost;
}

// Builds the shared bridge host (not started).
std::shared_ptr<mcp::NorvMCPBridgeHost> NorvMakeMCPBridgeHost(NorvDocumentController& documents, QtUiHost& host,
                                                              std::shared_ptr<kb::MainQueue> queue);
