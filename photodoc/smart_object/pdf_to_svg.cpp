#include "photodoc/smart_object/pdf_to_svg.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <unordered_map>

namespace photodoc::smart_object {

namespace {
struct Matrix6 {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
};
struct Rgb {
  double r = 0, g = 0, b = 0;
};
struct SavedState {
  Matrix6 ctm;
  Rgb fill, stroke;
  double line_width = 1;
};
}  // namespace

struct PdfScanState {
  PdfToSvgResult* result = nullptr;
  std::vector<SavedState> stack;
  Matrix6 ctm;
  Rgb fill, stroke;
  double line_width = 1;
  std::string path;
  bool path_open = false;
  double cur_x = 0, cur_y = 0, start_x = 0, start_y = 0;
  bool clip_pending = false;
  std::string body;
};

namespace {

void append_number(std::string& out, double v) { out += format_pdf_number(v); }

void emit_point(PdfScanState& s, char command, double x, double y) {
  s.path += command;
  append_number(s.path, s.ctm.a * x + s.ctm.c * y + s.ctm.tx);
  s.path += ' ';
  append_number(s.path, s.ctm.b * x + s.ctm.d * y + s.ctm.ty);
  s.path += ' ';
}

void emit_curve(PdfScanState& s, double x1, double y1, double x2, double y2, double x3, double y3) {
  s.path += 'C';
  const double pts[6] = {x1, y1, x2, y2, x3, y3};
  for (int i = 0; i < 6; i += 2) {
    append_number(s.path, s.ctm.a * pts[i] + s.ctm.c * pts[i + 1] + s.ctm.tx);
    s.path += ' ';
    append_number(s.path, s.ctm.b * pts[i] + s.ctm.d * pts[i + 1] + s.ctm.ty);
    s.path += ' ';
  }
  s.cur_x = x3;
  s.cur_y = y3;
}

void close_path(PdfScanState& s) {
  if (!s.path_open) return;
  s.path += "Z ";
  s.cur_x = s.start_x;
  s.cur_y = s.start_y;
}

void paint_path(PdfScanState& s, bool fill, bool stroke, bool even_odd) {
  PdfToSvgResult& r = *s.result;
  if (!s.path.empty()) {
    std::string& o = s.body;
    o += "<path ";
    if (!fill) {
      o += "fill=\"none\" ";
    } else {
      o += "fill=\"";
      o += rgb_color_text(s.fill.r, s.fill.g, s.fill.b);
      o += "\" ";
      if (even_odd) o += "fill-rule=\"evenodd\" ";
    }
    if (stroke) {
      o += "stroke=\"";
      o += rgb_color_text(s.stroke.r, s.stroke.g, s.stroke.b);
      o += "\" stroke-width=\"";
      const double det = s.ctm.a * s.ctm.d - s.ctm.c * s.ctm.b;
      double width = s.line_width * std::sqrt(std::fabs(det));
      if (!(width > 0)) width = det != 0 ? std::sqrt(std::fabs(det)) : 1;
      append_number(o, width);
      o += "\" ";
    }
    o += "d=\"";
    std::size_t end = s.path.size();
    while (end > 0 && s.path[end - 1] == ' ') --end;
    o.append(s.path, 0, end);
    o += "\"/>\n";
    ++r.paths;
    if (fill) ++r.fills;
    if (stroke) ++r.strokes;
  }
  if (s.clip_pending) {
    ++r.clips;
    s.clip_pending = false;
  }
  s.path.clear();
  s.path_open = false;
}

// Operator callbacks over qpdf's content parser: operands collect until
// their operator, which pops what it needs from the end.
class Scanner final : public QPDFObjectHandle::ParserCallbacks {
 public:
  explicit Scanner(PdfScanState& s) : s_(s) {}

  void handleObject(QPDFObjectHandle obj) override {
    if (!obj.isOperator()) {
      operands_.push_back(obj);
      return;
    }
    run(obj.getOperatorValue());
    operands_.clear();
  }
  void handleEOF() override {}

 private:
  // The last n operands as numbers; false when any is missing or not one.
  bool pop(int n, double* out) {
    if (static_cast<int>(operands_.size()) < n) return false;
    const std::size_t base = operands_.size() - static_cast<std::size_t>(n);
    for (int i = 0; i < n; ++i) {
      QPDFObjectHandle& h = operands_[base + static_cast<std::size_t>(i)];
      if (!h.isNumber()) return false;
      out[i] = h.getNumericValue();
    }
    return true;
  }

  void run(const std::string& op) {
    PdfScanState& s = s_;
    double v[6];
    if (op == "m") {
      if (!pop(2, v)) return;
      emit_point(s, 'M', v[0], v[1]);
      s.cur_x = s.start_x = v[0];
      s.cur_y = s.start_y = v[1];
      s.path_open = true;
    } else if (op == "l") {
      if (!pop(2, v)) return;
      if (s.path_open) {
        emit_point(s, 'L', v[0], v[1]);
      } else {
        emit_point(s, 'M', v[0], v[1]);
        s.start_x = v[0];
        s.start_y = v[1];
        s.path_open = true;
      }
      s.cur_x = v[0];
      s.cur_y = v[1];
    } else if (op == "c") {
      if (!pop(6, v)) return;
      emit_curve(s, v[0], v[1], v[2], v[3], v[4], v[5]);
    } else if (op == "v") {
      if (!pop(4, v)) return;
      emit_curve(s, s.cur_x, s.cur_y, v[0], v[1], v[2], v[3]);
    } else if (op == "y") {
      if (!pop(4, v)) return;
      emit_curve(s, v[0], v[1], v[2], v[3], v[2], v[3]);
    } else if (op == "re") {
      if (!pop(4, v)) return;
      emit_point(s, 'M', v[0], v[1]);
      emit_point(s, 'L', v[0] + v[2], v[1]);
      emit_point(s, 'L', v[0] + v[2], v[1] + v[3]);
      emit_point(s, 'L', v[0], v[1] + v[3]);
      s.path += "Z ";
      s.path_open = true;
      s.cur_x = s.start_x = v[0];
      s.cur_y = s.start_y = v[1];
    } else if (op == "h") {
      close_path(s);
    } else if (op == "f" || op == "F") {
      paint_path(s, true, false, false);
    } else if (op == "f*") {
      paint_path(s, true, false, true);
    } else if (op == "S") {
      paint_path(s, false, true, false);
    } else if (op == "s") {
      close_path(s);
      paint_path(s, false, true, false);
    } else if (op == "B") {
      paint_path(s, true, true, false);
    } else if (op == "B*") {
      paint_path(s, true, true, true);
    } else if (op == "b") {
      close_path(s);
      paint_path(s, true, true, false);
    } else if (op == "b*") {
      close_path(s);
      paint_path(s, true, true, true);
    } else if (op == "n") {
      if (s.clip_pending) {
        ++s.result->clips;
        s.clip_pending = false;
      }
      s.path.clear();
      s.path_open = false;
    } else if (op == "W" || op == "W*") {
      s.clip_pending = true;
    } else if (op == "g" || op == "G") {
      if (!pop(1, v)) return;
      (op == "g" ? s.fill : s.stroke) = {v[0], v[0], v[0]};
    } else if (op == "rg" || op == "RG") {
      if (!pop(3, v)) return;
      (op == "rg" ? s.fill : s.stroke) = {v[0], v[1], v[2]};
    } else if (op == "k" || op == "K") {
      if (!pop(4, v)) return;
      const double k = 1 - v[3];
      (op == "k" ? s.fill : s.stroke) = {(1 - v[0]) * k, (1 - v[1]) * k, (1 - v[2]) * k};
    } else if (op == "w") {
      if (!pop(1, v)) return;
      s.line_width = v[0];
    } else if (op == "cm") {
      if (!pop(6, v)) return;
      const Matrix6 c = s.ctm;
      s.ctm = {v[0] * c.a + v[1] * c.c,         v[0] * c.b + v[1] * c.d,         v[2] * c.a + v[3] * c.c,
               v[2] * c.b + v[3] * c.d,         v[4] * c.a + v[5] * c.c + c.tx, v[4] * c.b + v[5] * c.d + c.ty};
    } else if (op == "q") {
      s.stack.push_back({s.ctm, s.fill, s.stroke, s.line_width});
    } else if (op == "Q") {
      if (s.stack.empty()) return;
      const SavedState& t = s.stack.back();
      s.ctm = t.ctm;
      s.fill = t.fill;
      s.stroke = t.stroke;
      s.line_width = t.line_width;
      s.stack.pop_back();
    } else if (op == "BT" || op == "Tj" || op == "TJ") {
      count_skipped(*s.result, "text");
    } else if (op == "Do") {
      count_skipped(*s.result, "xobject");
    } else if (op == "sh") {
      count_skipped(*s.result, "shading");
    } else if (op == "gs") {
      count_skipped(*s.result, "gstate");
    } else if (op == "BI") {
      count_skipped(*s.result, "inline-image");
    } else if (op == "sc" || op == "scn" || op == "SC" || op == "SCN") {
      count_skipped(*s.result, "colorspace");
    }
  }

  PdfScanState& s_;
  std::vector<QPDFObjectHandle> operands_;
};

PdfToSvgResult failure(std::string message) {
  PdfToSvgResult r;
  r.message = std::move(message);
  return r;
}

}  // namespace

std::string format_pdf_number(double v) {
  if (v == 0) return "0";
  char buf[512];
  const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 4);
  if (res.ec != std::errc()) return "0";
  std::string s(buf, res.ptr);
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  if (s == "-0") return "0";
  return s;
}

std::string rgb_color_text(double r, double g, double b) {
  static const char kHex[] = "0123456789abcdef";
  std::string out = "#";
  for (double v : {r, g, b}) {
    double x = v * 255;
    if (!(x == x)) x = 0;
    const long c = std::clamp(std::lround(std::clamp(x, -1.0, 256.0)), 0L, 255L);
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

void count_skipped(PdfToSvgResult& result, std::string_view kind) {
  for (std::size_t i = 0; i < result.skipped_kinds.size(); ++i) {
    if (result.skipped_kinds[i] == kind) {
      ++result.skipped_counts[i];
      return;
    }
  }
  result.skipped_kinds.emplace_back(kind);
  result.skipped_counts.push_back(1);
}

PdfToSvgResult pdf_page_to_svg(const std::uint8_t* bytes, std::size_t length, std::int32_t page) {
  if (!bytes || length == 0) return failure("empty input");
  PdfToSvgResult result;
  PdfScanState state;
  state.result = &result;
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    try {
      pdf.processMemoryFile("smart object", reinterpret_cast<const char*>(bytes), length);
    } catch (const std::exception&) {
      return failure("not a readable PDF");
    }
    std::vector<QPDFPageObjectHelper> pages;
    try {
      pages = QPDFPageDocumentHelper(pdf).getAllPages();
    } catch (const std::exception&) {
      return failure("not a readable PDF");
    }
    if (pages.empty()) return failure("PDF has 0 pages");
    const std::int32_t count = static_cast<std::int32_t>(std::min<std::size_t>(pages.size(), 2147483647));
    const std::int32_t index = std::clamp(page, 1, count) - 1;
    QPDFPageObjectHelper& p = pages[static_cast<std::size_t>(index)];
    QPDFObjectHandle box = p.getAttribute("/MediaBox", false);
    if (box.isArray() && box.getArrayNItems() == 4) {
      double v[4] = {0, 0, 0, 0};
      bool numbers = true;
      for (int i = 0; i < 4; ++i) {
        QPDFObjectHandle n = box.getArrayItem(i);
        if (!n.isNumber()) numbers = false;
        else v[i] = n.getNumericValue();
      }
      if (numbers) {
        const double x0 = std::min(v[0], v[2]), y0 = std::min(v[1], v[3]);
        result.media_box = {x0, y0, std::max(v[0], v[2]) - x0, std::max(v[1], v[3]) - y0};
      }
    }
    Scanner scanner(state);
    bool complete = true;
    // Warnings raised while the content is read (a damaged stream, a bad
    // token) mean the scan did not see all of it.
    (void)pdf.getWarnings();
    try {
      p.parseContents(&scanner);
    } catch (const std::exception&) {
      complete = false;
    }
    if (pdf.anyWarnings()) complete = false;
    result.ok = true;
    if (!complete) result.message = "scanner stopped early (partial content)";
  } catch (const std::exception&) {
    return failure("not a readable PDF");
  }
  const double W = result.media_box[2], H = result.media_box[3];
  const double X = -result.media_box[0], Y = result.media_box[1] + result.media_box[3];
  std::string& o = result.svg;
  o.reserve(state.body.size() + 256);
  o += "<svg xmlns=\"http://www.w3.org/2000/svg\" ";
  o += "width=\"" + format_pdf_number(W);
  o += "\" height=\"" + format_pdf_number(H);
  o += "\" viewBox=\"0 0 " + format_pdf_number(W) + " " + format_pdf_number(H);
  o += "\">\n";
  o += "<g transform=\"matrix(1 0 0 -1 " + format_pdf_number(X) + " " + format_pdf_number(Y) + ")";
  o += "\">\n";
  o += state.body;
  o += "</g>\n</svg>\n";
  return result;
}

PdfToSvgResult pdf_file_page_to_svg(const std::string& path, std::int32_t page) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return failure("cannot open " + path);
  const std::streamoff size = in.tellg();
  if (size < 1) return failure("empty file");
  in.seekg(0);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size), 0);
  in.read(reinterpret_cast<char*>(bytes.data()), size);
  if (in.gcount() != size) return failure("short read");
  return pdf_page_to_svg(bytes.data(), bytes.size(), page);
}

}  // namespace photodoc::smart_object
