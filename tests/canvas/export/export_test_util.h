#pragma once
// Helpers of the export tests: tiny PDF files built by hand, and the
// command-line checkers (qpdf, pdftoppm, rsvg-convert) run on files.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace export_test {

// A classic PDF: header, objects 1..N with the given bodies (text between
// "N 0 obj\n" and "\nendobj"), a cross-reference table and a trailer.
inline std::string make_pdf(const std::vector<std::string>& bodies, std::string_view trailer_extra = {}) {
  std::string out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
  }
  const std::size_t xref = out.size();
  out += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t off : offsets) {
    char entry[32];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", off);
    out += entry;
  }
  out += "trailer\n<< /Size " + std::to_string(bodies.size() + 1) + " /Root 1 0 R" + std::string(trailer_extra) +
         " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

inline std::string stream_body(std::string_view dict_extra, std::string_view data) {
  return "<< /Length " + std::to_string(data.size()) + std::string(dict_extra) + " >>\nstream\n" + std::string(data) +
         "\nendstream";
}

// Exit status and standard output of a shell command.
struct CommandResult {
  int status = -1;
  std::string output;
};

inline CommandResult run_command(const std::string& command) {
  CommandResult r;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return r;
  char buf[4096];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) r.output.append(buf, n);
  r.status = pclose(pipe);
  return r;
}

}  // namespace export_test
