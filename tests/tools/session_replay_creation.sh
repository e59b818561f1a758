#!/usr/bin/env bash
# session-replay with the creation tools on the two-layer fixture (1000x800,
# fitted): a rectangle, an ellipse with Option, a star, a line by two clicks,
# a pen path closed on its first anchor, a pencil stroke and a spray held
# still; each is one labelled step, and undoing it saves the drawing byte for
# byte as an unedited one.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/session_replay_common.sh"
save_plain

cat >"$out/rect.jsonl" <<'JSONL'
{"key":"r"}
{"mouse":"down","x":600,"y":500}
{"mouse":"drag","x":640,"y":530}
{"mouse":"up","x":660,"y":560}
{"key":"Z","mods":["ctrl"]}
JSONL
check rect "Create rect" 4

cat >"$out/ellipse.jsonl" <<'JSONL'
{"key":"n"}
{"mouse":"down","x":600,"y":500,"mods":["alt"]}
{"mouse":"drag","x":640,"y":530,"mods":["alt"]}
{"mouse":"up","x":650,"y":540,"mods":["alt"]}
{"key":"Z","mods":["ctrl"]}
JSONL
check ellipse "Create ellipse" 4

cat >"$out/star.jsonl" <<'JSONL'
{"key":"s"}
{"mouse":"down","x":600,"y":500}
{"mouse":"drag","x":630,"y":500,"mods":["shift"]}
{"mouse":"up","x":640,"y":500,"mods":["shift"]}
{"key":"Z","mods":["ctrl"]}
JSONL
check star "Create star" 4

cat >"$out/line.jsonl" <<'JSONL'
{"key":"\\"}
{"mouse":"down","x":600,"y":500}
{"mouse":"up","x":600,"y":500}
{"mouse":"drag","x":650,"y":520}
{"mouse":"down","x":700,"y":540}
{"mouse":"up","x":700,"y":540}
{"key":"Z","mods":["ctrl"]}
JSONL
check line "Create line" 6

cat >"$out/pen.jsonl" <<'JSONL'
{"key":"p"}
{"mouse":"down","x":600,"y":500}
{"mouse":"up","x":600,"y":500}
{"mouse":"down","x":680,"y":500}
{"mouse":"drag","x":700,"y":520}
{"mouse":"up","x":700,"y":520}
{"mouse":"down","x":640,"y":580}
{"mouse":"up","x":640,"y":580}
{"mouse":"down","x":601,"y":501}
{"mouse":"up","x":601,"y":501}
{"key":"Z","mods":["ctrl"]}
JSONL
check pen "Create path" 10

cat >"$out/pencil.jsonl" <<'JSONL'
{"key":"y"}
{"mouse":"down","x":600,"y":500}
{"wait":16}
{"mouse":"drag","x":620,"y":510}
{"wait":16}
{"mouse":"drag","x":640,"y":530}
{"wait":16}
{"mouse":"drag","x":660,"y":520}
{"mouse":"up","x":660,"y":520}
{"key":"Z","mods":["ctrl"]}
JSONL
check pencil "Pencil Stroke" 9

# The spray held still for a fifth of a second keeps emitting at the press.
cat >"$out/spray.jsonl" <<'JSONL'
{"key":"b"}
{"mouse":"down","x":600,"y":500}
{"wait":200}
{"mouse":"up","x":600,"y":500}
{"key":"Z","mods":["ctrl"]}
JSONL
check spray "Spray" 4
echo ok
