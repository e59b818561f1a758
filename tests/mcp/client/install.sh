#!/usr/bin/env bash
# Installs the pinned MCP client (package-lock.json) when it is missing or
# older than the lock file. Never fails the caller: without node, npm or the
# registry the client test reports what is missing and is skipped.
cd "$(dirname "${BASH_SOURCE[0]}")" || exit 0
if ! command -v npm >/dev/null 2>&1; then
  echo "MCP client test: npm is not installed; the node client test will be skipped." >&2
  exit 0
fi
if [[ -d node_modules/@modelcontextprotocol/sdk && node_modules/.package-lock.json -nt package-lock.json ]]; then
  exit 0
fi
rm -f npm-ci.log
if ! npm ci --no-audit --no-fund --prefer-offline >/dev/null 2>npm-ci.log; then
  echo "MCP client test: 'npm ci' failed in $(pwd) (registry unreachable?); see npm-ci.log. The node client test will be skipped." >&2
else
  rm -f npm-ci.log
fi
exit 0
