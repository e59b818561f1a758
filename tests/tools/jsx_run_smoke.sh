#!/bin/sh
# jsx-run: one JSON line per run, the prompt answered from --prompt, the
# selection by id, the drawing written out, failures in the exit status.
set -eu
tool="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/in.svg" <<'SVG'
<svg xmlns="http://www.w3.org/2000/svg" width="640" height="480" viewBox="0 0 640 480">
 <g class="layer">
  <title>Layer 1</title>
  <rect id="a" width="5" height="5"/>
 </g>
</svg>
SVG
echo 'var n = prompt("Name?", "x"); var c = confirm("Sure?"); alert("hi"); $.writeln(n + " " + c); app.activeDocument.selection.length' > "$work/ask.jsx"
out=$("$tool" "$work/in.svg" "$work/ask.jsx" --select a,missing --prompt Bob 2>/dev/null)
test "$out" = '{"ok":true,"output":"Bob false\n","value":"1","error":null,"committed":false,"changes":0,"label":"Run script"}' || { echo "ask: $out"; exit 1; }
out=$("$tool" "$work/in.svg" "$work/ask.jsx" 2>/dev/null)
case "$out" in *'"output":"null false\n"'*) ;; *) echo "cancelled prompt: $out"; exit 1 ;; esac

echo 'app.activeDocument.pathItems.rectangle(10, 20, 30, 40); throw new Error("late")' > "$work/fail.jsx"
set +e
out=$("$tool" "$work/in.svg" "$work/fail.jsx" "$work/out.svg" 2>/dev/null)
rc=$?
set -e
test "$rc" = 1 || { echo "failing script exit status $rc"; exit 1; }
case "$out" in '{"ok":false,"output":"","value":null,"error":"Error: late | '*'"committed":true,"changes":1,"label":"Run script"}') ;; *) echo "fail: $out"; exit 1 ;; esac
grep -q '<rect id="svg_1" fill="#000000" stroke="none" x="20" y="10" width="30" height="40">' "$work/out.svg" || { cat "$work/out.svg"; exit 1; }

set +e
"$tool" "$work/in.svg" 2>/dev/null
rc=$?
set -e
test "$rc" = 2 || { echo "usage exit status $rc"; exit 1; }
echo ok
