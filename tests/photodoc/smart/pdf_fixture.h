/*
 * Assembles complete PDF files in memory for the conversion, probing and drawing tests, and
 * encodes the source blocks they embed. make_pdf first collects the object bodies, then writes
 * them out while noting the byte offset of each, because the cross-reference table after them must
 * list those positions. An object's number is its place in the list plus one, so the order of the
 * pushes has to match the references written into the text.
 */
#pragma once
// Small PDFs written in code: one content stream per page, an optional
// Info title and extra bytes (an embedded source block) after the header.
#include <string>
#include <vector>

namespace fixtures {

inline std::string make_pdf(const std::vector<std::string>& pages, const std::string& title = {},
                            const std::string& media_box = "0 0 100 200", const std::string& extra = {}) {
  std::vector<std::string> objects;
  const int n = static_cast<int>(pages.size());
  std::string kids;
  // Objects 1 and 2 are the catalog and the page tree; page i takes 3 + 2i and its content 4 + 2i.
  // Three pages are thus 3, 5 and 7, with streams 4, 6 and 8.
  for (int i = 0; i < n; ++i) kids += std::to_string(3 + 2 * i) + " 0 R ";
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) + " >>");
  for (int i = 0; i < n; ++i) {
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [" + media_box + "] /Contents " +
                      std::to_string(4 + 2 * i) + " 0 R >>");
    objects.push_back("<< /Length " + std::to_string(pages[static_cast<std::size_t>(i)].size()) + " >>\nstream\n" +
                      pages[static_cast<std::size_t>(i)] + "\nendstream");
  }
  const bool with_info = !title.empty();
  // Pushed last, so that its number equals the object count the trailer uses. The title goes in
  // unescaped; unbalanced parentheses would break the string.
  if (with_info) objects.push_back("<< /Title (" + title + ") >>");
  std::string out = "%PDF-1.4\n" + extra;
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    // Taken from the real output length, so the extra bytes after the header are already counted.
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t off : offsets) {
    char line[32];
    // PDF requires entries of exactly 20 bytes: ten digits, five digits, a letter, the spaces and
    // the line end.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R";
  if (with_info) out += " /Info " + std::to_string(objects.size()) + " 0 R";
  out += " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

inline std::string base64(const std::string& in) {
  static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  // Written as i + 2 < size because size - 2 would wrap around for inputs shorter than two bytes.
  for (; i + 2 < in.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8) |
                       static_cast<unsigned char>(in[i + 2]);
    out += k[v >> 18];
    out += k[(v >> 12) & 63];
    out += k[(v >> 6) & 63];
    out += k[v & 63];
    // Breaks after 76 characters; with the newline a line takes 77. As 76 is a multiple of 4, the
    // break falls between groups.
    if (out.size() % 77 == 76) out += '\n';
  }
  // One byte left gives two characters and "==", two give three and "=": "M" becomes "TQ==".
  if (i < in.size()) {
    unsigned v = static_cast<unsigned char>(in[i]) << 16;
    if (i + 1 < in.size()) v |= static_cast<unsigned char>(in[i + 1]) << 8;
    out += k[v >> 18];
    out += k[(v >> 12) & 63];
    out += i + 1 < in.size() ? k[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace fixtures
