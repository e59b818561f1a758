// jsx-run IN.svg SCRIPT.jsx [OUT.svg] [--select ID,...] [--layer NAME] [--prompt TEXT]
//
// Runs one script on a drawing through the script host, as the editor does,
// and prints one JSON line {ok, output, value, error, committed, changes,
// label}. Dialogs answer by themselves: an alert is dismissed, a confirm is
// cancelled, a prompt gets --prompt's text (cancelled without it). With
// OUT.svg the drawing, with what the script committed, is written there
// (atomically). Exit status 0 when the script ran without an error, 1 when
// it failed, 2 for bad arguments or files.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/core/writer.h"
#include "scripting/host/run_jsx.h"
#include "util/bundle.h"
#include "util/file_io.h"

namespace {

int usage(const char* why) {
  std::fprintf(stderr, "jsx-run: %s\nusage: jsx-run IN.svg SCRIPT.jsx [OUT.svg] [--select ID,...] [--layer NAME] "
                       "[--prompt TEXT]\n", why);
  return 2;
}

std::optional<std::string> slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> split_commas(const std::string& s) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : s) {
    if (c == ',') {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> positional;
  std::vector<std::string> select;
  std::string layer;
  std::optional<std::string> prompt;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string(argv[++i]);
    };
    if (a == "--select") {
      auto v = value();
      if (!v) return usage("--select needs a list of ids");
      for (auto& id : split_commas(*v)) select.push_back(id);
    } else if (a == "--layer") {
      auto v = value();
      if (!v) return usage("--layer needs a name");
      layer = *v;
    } else if (a == "--prompt") {
      auto v = value();
      if (!v) return usage("--prompt needs a text");
      prompt = *v;
    } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
      return usage(("unknown option " + a).c_str());
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() < 2 || positional.size() > 3) return usage("expected IN.svg SCRIPT.jsx [OUT.svg]");

  const std::optional<std::string> svg = slurp(positional[0]);
  if (!svg) return usage(("cannot read " + positional[0]).c_str());
  const std::optional<std::string> script = slurp(positional[1]);
  if (!script) return usage(("cannot read " + positional[1]).c_str());

  const std::optional<std::string> resources = kb::Bundle::resourcesPath();
  const std::optional<std::string> shim = kb::Bundle::pathForResource("scripting_dom", "js");
  if (resources && shim) svgscene::set_scripting_assets(*resources + "/pallum/jsadd/illustrator/", *shim);
  svgscene::set_dialog_handler([prompt](const svgscene::DialogRequest& r) {
    svgscene::DialogResponse out;
    if (r.kind == 0) out.accepted = true;
    if (r.kind == 2 && prompt) {
      out.accepted = true;
      out.has_text = true;
      out.text = *prompt;
    }
    return out;
  });

  svgscene::Scene scene(svgscene::parse_document(*svg));
  std::vector<std::uint64_t> ids;
  for (const std::string& id : select)
    if (const svgscene::Node* n = scene.findById(id)) ids.push_back(n->nid);
  svgscene::RunOptions options;
  options.time_limit_seconds = 30;
  const svgscene::JsxResult r = svgscene::run_jsx(*script, scene, {}, ids, layer, options);

  nlohmann::ordered_json line;
  line["ok"] = r.ok;
  line["output"] = r.output;
  line["value"] = r.value.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(r.value);
  line["error"] = r.error.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(r.error);
  line["committed"] = r.committed;
  line["changes"] = r.changes;
  line["label"] = r.label;
  std::cout << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";

  if (positional.size() == 3) {
    const kb::Status written = kb::write_file_atomic(positional[2], svgscene::serialize_document(scene.document()));
    if (!written) {
      std::fprintf(stderr, "jsx-run: cannot write %s\n", positional[2].c_str());
      return 2;
    }
  }
  return r.ok ? 0 : 1;
}
