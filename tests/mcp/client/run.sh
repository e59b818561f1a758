#!/usr/bin/env bash
# CTest entry: drives TAVELLE (the program) with the official MCP client.
# Exit 77 (skipped) when node or the client package is not there.
set -u
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
export TAVELLE_BIN="$1"
if ! command -v node >/dev/null 2>&1; then
  echo "SKIPPED: node is not installed, so the MCP client test cannot run." >&2
  exit 77
fi
"$here/install.sh"
if [[ ! -d "$here/node_modules/@modelcontextprotocol/sdk" ]]; then
  echo "SKIPPED: @modelcontextprotocol/sdk is not installed in $here (run: cd $here && npm ci)." >&2
  exit 77
fi
cd "$here" && exec node --test --test-reporter=spec mcp_client.test.js
