# Sourced by the session-replay checks: arguments, scratch folder, the tests'
# own fonts, fail(), the saved plain drawing and check().
# Usage: source it with the tool and the data folder as "$1" "$2".
replay="$1"; data="$2"
out="$(mktemp -d)"; trap 'rm -rf "$out"' EXIT
# The tests' own fonts, not the machine's.
export FONTCONFIG_FILE="$data/../fonts/fonts.conf"
# fontconfig keeps its configuration until exit; under the sanitizer build
# that reads as a leak of the library, not of the tool.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
fail() { echo "FAIL: $*"; exit 1; }

# The fixture saved without any edit, for comparing undone steps against.
save_plain() {
  printf '{"wait":0}\n' >"$out/empty.jsonl"
  "$replay" "$data/two-layers.svg" "$out/empty.jsonl" --out "$out/plain.svg" >/dev/null 2>&1
}

# check NAME LABEL LINE: the script's line LINE reports the undo label, the
# last line reports nothing to undo, and the saved file equals the plain one.
check() {
  local name="$1" label="$2" line="$3"
  "$replay" "$data/two-layers.svg" "$out/$name.jsonl" --out "$out/$name.svg" >"$out/$name.txt" 2>/dev/null
  sed -n "${line}p" "$out/$name.txt" | grep -q "\"undo\":\"$label\",\"redo\":null" ||
    fail "$name: $(sed -n "${line}p" "$out/$name.txt")"
  tail -n 1 "$out/$name.txt" | grep -q "\"undo\":null,\"redo\":\"$label\"" || fail "$name undo: $(tail -n 1 "$out/$name.txt")"
  cmp -s "$out/$name.svg" "$out/plain.svg" || fail "$name: the undone step is still in the file"
}
