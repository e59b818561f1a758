#!/usr/bin/env bash
# session-replay with the transform, gradient and scissor tools on the
# two-layer fixture (1000x800, fitted: the rectangle spans view x 312..495,
# y 148..285): each gesture is one labelled step, and undoing it saves the
# drawing byte for byte as an unedited one.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/session_replay_common.sh"
save_plain

cat >"$out/grip.jsonl" <<'JSONL'
{"mouse":"down","x":400,"y":200}
{"mouse":"up","x":400,"y":200}
{"mouse":"down","x":495,"y":285}
{"mouse":"drag","x":520,"y":300}
{"mouse":"drag","x":545,"y":320}
{"mouse":"up","x":545,"y":320}
{"key":"Z","mods":["ctrl"]}
JSONL
check grip "Scale" 6

cat >"$out/rotate.jsonl" <<'JSONL'
{"mouse":"down","x":400,"y":200}
{"mouse":"up","x":400,"y":200}
{"tool":"xrotate"}
{"mouse":"down","x":500,"y":216}
{"mouse":"drag","x":470,"y":260}
{"mouse":"drag","x":403,"y":300}
{"mouse":"up","x":403,"y":300}
{"key":"Z","mods":["ctrl"]}
JSONL
check rotate "transform" 7

cat >"$out/shear.jsonl" <<'JSONL'
{"mouse":"down","x":400,"y":200}
{"mouse":"up","x":400,"y":200}
{"tool":"xshear"}
{"mouse":"down","x":450,"y":260}
{"mouse":"drag","x":470,"y":260}
{"mouse":"up","x":490,"y":260}
{"key":"Z","mods":["ctrl"]}
JSONL
check shear "Transform" 6

cat >"$out/gradient.jsonl" <<'JSONL'
{"mouse":"down","x":400,"y":200}
{"mouse":"up","x":400,"y":200}
{"tool":"gradienttool"}
{"mouse":"down","x":320,"y":216}
{"mouse":"drag","x":400,"y":216}
{"mouse":"drag","x":480,"y":216}
{"mouse":"up","x":480,"y":216}
{"key":"Z","mods":["ctrl"]}
JSONL
check gradient "Gradient Tool" 7

cat >"$out/scissor.jsonl" <<'JSONL'
{"tool":"scissor"}
{"mouse":"down","x":400,"y":149}
{"mouse":"up","x":400,"y":149}
{"key":"Z","mods":["ctrl"]}
JSONL
check scissor "Cut path" 3
echo ok
