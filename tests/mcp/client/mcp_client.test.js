// The official MCP client against `tavelle --mcp-stdio`: handshake, tool
// list, a guide answered by the server alone, and tool calls answered
// through the request-file bridge by a stand-in editor (or, with
// TAVELLE_MCP_LIVE=1, by the editor running on $DISPLAY with the given XDG
// folders).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { spawn, spawnSync } from 'node:child_process';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';

const bin = process.env.TAVELLE_BIN;
const live = process.env.TAVELLE_MCP_LIVE === '1';
const callOptions = { timeout: 150000 };  // the bridge may wait 8 s + 90 s

function testRoot() {
  if (live) return { data: process.env.XDG_DATA_HOME, config: process.env.XDG_CONFIG_HOME, cleanup() {} };
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'tavelle-mcp-'));
  return {
    data: path.join(root, 'data'),
    config: path.join(root, 'config'),
    cleanup() { fs.rmSync(root, { recursive: true, force: true }); },
  };
}

// The child gets a bare environment: only what the server needs.
async function connect(root) {
  const env = { XDG_DATA_HOME: root.data, XDG_CONFIG_HOME: root.config, HOME: os.homedir(),
                PATH: process.env.PATH || '/usr/bin:/bin', TAVELLE_MCP_NO_LAUNCH: '1' };
  if (process.env.DISPLAY) env.DISPLAY = process.env.DISPLAY;
  if (process.env.ASAN_OPTIONS) env.ASAN_OPTIONS = process.env.ASAN_OPTIONS;
  const transport = new StdioClientTransport({ command: bin, args: ['--mcp-stdio'], env, stderr: 'pipe' });
  const client = new Client({ name: 'tavelle-test', version: '1.0.0' });
  await client.connect(transport);
  return client;
}

// Answers request files like the editor does: heartbeat, read and delete
// the request, write the answer by renaming a temporary file.
function fakeEditor(root, answer) {
  const dir = path.join(root.data, 'Tavelle', 'NorvMCPBridge');
  fs.mkdirSync(dir, { recursive: true, mode: 0o700 });
  fs.chmodSync(dir, 0o700);
  // The editor holds host.lock while it runs; servers take a heartbeat
  // without it for an editor that was killed.
  const lockFile = path.join(dir, 'host.lock');
  const holder = spawn('flock', [lockFile, 'sleep', '600'], { stdio: 'ignore' });
  while (spawnSync('flock', ['-n', lockFile, 'true']).status === 0) spawnSync('sleep', ['0.05']);
  const requests = [];
  const beat = () => fs.writeFileSync(path.join(dir, 'host.alive'), String(process.pid));
  beat();
  const timer = setInterval(() => {
    beat();
    for (const name of fs.readdirSync(dir)) {
      if (!name.endsWith('.req')) continue;
      const file = path.join(dir, name);
      const text = fs.readFileSync(file, 'utf8');
      fs.unlinkSync(file);
      requests.push(text);
      const res = path.join(dir, name.slice(0, -4) + '.res');
      fs.writeFileSync(res + '.tmp', answer(text), { mode: 0o600 });
      fs.renameSync(res + '.tmp', res);
    }
  }, 20);
  return { requests, stop() { clearInterval(timer); holder.kill(); } };
}

const textOf = (r) => r.content[0].text;

test('handshake and tool list', async () => {
  const root = testRoot();
  const client = await connect(root);
  try {
    assert.equal(client.getServerVersion().name, 'tavelle');
    const { tools } = await client.listTools();
    assert.ok(tools.length > 0);
    const names = tools.map((t) => t.name);
    for (const n of ['svg_guide', 'svg_create_shape', 'svg_run_script', 'lv_new_document', 'lv_fill'])
      assert.ok(names.includes(n), n);
    for (const t of tools) assert.equal(t.inputSchema.type, 'object', t.name);
    await client.ping();
  } finally {
    await client.close();
    root.cleanup();
  }
});

test('the guide answers without the editor', async () => {
  const root = testRoot();
  const client = await connect(root);
  try {
    const r = await client.callTool({ name: 'svg_guide', arguments: { topic: 'shapes' } }, undefined, callOptions);
    assert.equal(r.isError, false);
    assert.match(textOf(r), /svg_create_shape/);
  } finally {
    await client.close();
    root.cleanup();
  }
});

test('tool calls travel through the bridge', { skip: live }, async () => {
  const root = testRoot();
  const editor = fakeEditor(root, (text) =>
    text.startsWith('//!LV1 ') ? '{"ok":false,"error":"no document is open in Tavelle"}'
                               : (text.includes('while(true)') ? 'ERROR: script timed out after 30s.'
                                                                 : '{"ok":true,"id":"svg_1","engine":"native"}'));
  const client = await connect(root);
  try {
    const drawn = await client.callTool({ name: 'svg_create_shape', arguments: { kind: 'rect', x: 10, y: 10 } },
                                        undefined, callOptions);
    assert.equal(drawn.isError, false);
    assert.deepEqual(JSON.parse(textOf(drawn)), { ok: true, id: 'svg_1', engine: 'native' });
    assert.match(editor.requests[0], /^\(function\(\)\{\n/);

    const raster = await client.callTool({ name: 'lv_fill', arguments: { color: '#ff0000' } }, undefined, callOptions);
    assert.equal(raster.isError, true);
    assert.equal(editor.requests[1], '//!LV1 {"tool":"lv_fill","args":{"color":"#ff0000"}}');

    const raw = await client.callTool({ name: 'svg_run_script', arguments: { code: 'while(true){}' } },
                                      undefined, callOptions);
    assert.equal(raw.isError, true);
    assert.equal(textOf(raw), 'ERROR: script timed out after 30s.');
  } finally {
    editor.stop();
    await client.close();
    root.cleanup();
  }
});

test('the running editor draws', { skip: !live }, async () => {
  const root = testRoot();
  const client = await connect(root);
  try {
    const r = await client.callTool({ name: 'svg_create_shape',
                                      arguments: { kind: 'rect', x: 100, y: 100, width: 300, height: 200, fill: '#e03030' } },
                                    undefined, callOptions);
    console.log(textOf(r));
    assert.equal(r.isError, false, textOf(r));
  } finally {
    await client.close();
  }
});
