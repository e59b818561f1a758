// The page's script messages: the dispatcher, and the handlers that do more
// than forward an event to the document manager (confined file writes,
// exported pictures, attachments fetched from the web, the context panel,
// shape dialogs and measurements).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include <nlohmann/json.hpp>

#include "canvas/export/export_limits.h"
#include "engine/error_report.h"
#include "engine/lm_settings.h"
#include "engine/selected_panel.h"
#include "engine/webbridge/norv_editor_js.h"
#include "engine/webbridge/safe_fetch.h"
#include "gfx/codec.h"
#include "util/base64.h"
#include "util/file_io.h"
#include "util/klogger.h"
#include "util/paths.h"

namespace engine {

namespace {

// Newlines become spaces one for one, so the byte count shown by describe_payload stays that of
// the original text, and a payload cannot break a log entry into several lines.
std::string one_line(std::string s) {
  std::replace(s.begin(), s.end(), '\n', ' ');
  return s;
}

// A string gives its bare text, without the quotes and escapes dump() would put around it; any
// other value gives its JSON text.
std::string description(const PageValue& v) { return v.is_string() ? v.get<std::string>() : v.dump(); }

// A missing key and a value of another type, null included, both give none, so a caller can tell
// "not sent" from a real 0.
std::optional<double> number_or_none(const PageValue& d, const char* key) {
  auto it = d.find(key);
  if (it == d.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

// A Base64 text as the page sends it; none when it does not decode.
std::optional<std::string> decode_b64(const std::string& text) { return kb::base64_decode(text); }

}  // namespace

// Builds the log text for a message. Keys are sorted so that the same payload reads the same each
// time, and long values are cut twice over: one by one inside an object, then for the text as a
// whole.
std::string NorvEditorJS::describe_payload(const PageValue& body) {
  std::string out;
  if (body.is_object()) {
    // Tested before anything is dumped, since this value holds a whole document. The other keys of
    // such a message are left out of the text.
    if (auto it = body.find("svg_string_saved"); it != body.end() && it->is_string())
      return "[svg saved " + std::to_string(it->get<std::string>().size()) + " bytes]";
    std::vector<std::string> keys;
    for (auto it = body.begin(); it != body.end(); ++it) keys.push_back(it.key());
    std::sort(keys.begin(), keys.end());
    out = "{ ";
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (i) out += "; ";
      // A value over 300 bytes is replaced by its size, so the keys after it still have room: a
      // 5000-byte string under "dbg" reads "dbg = <5000 bytes>".
      const std::string d = one_line(description(body.at(keys[i])));
      out += d.size() > 300 ? keys[i] + " = <" + std::to_string(d.size()) + " bytes>" : keys[i] + " = " + d;
    }
    out += " }";
  } else {
    out = one_line(description(body));
  }
  // Many short values can still add up, so the whole text is held to 300 bytes as well. The
  // ellipsis comes on top of that.
  if (out.size() > 300) out = out.substr(0, 300) + "\u2026";
  return out;
}

// ---------------------------------------------------------------------------
// Confined file writes
// ---------------------------------------------------------------------------

std::filesystem::path NorvEditorJS::files_root() const {
  // A root that has been set wins outright. An empty path means there is no folder to write to,
  // and write_file_reply tests for it before it writes.
  if (page_files_root) return *page_files_root;
  auto support = kb::Paths::appSupport();
  return support ? *support / "PageFiles" : std::filesystem::path();
}

namespace {

// The folder names and file name of a page-relative path; none for an
// absolute path, "~", "..", ".", empty parts or control characters.
std::optional<std::vector<std::string>> confined_parts(const std::string& path) {
  // The empty test has to stand first, because path[0] is read after it. A "~" is refused here
  // just as first character; "a~b" passes.
  if (path.empty() || path.size() > 1024 || path[0] == '/' || path[0] == '~') return std::nullopt;
  std::vector<std::string> parts;
  std::size_t b = 0;
  // With <= the loop also looks at what follows a trailing slash. For "a/b/" (size 4) b reaches 4
  // after "b", the last part is empty and the path is refused; with < it would pass as "a/b".
  while (b <= path.size()) {
    const std::size_t e = std::min(path.find('/', b), path.size());
    std::string part = path.substr(b, e - b);
    if (part.empty() || part == "." || part == ".." || part.size() > 255) return std::nullopt;
    // The bytes are read as unsigned. As signed chars, the bytes of non-ASCII UTF-8 letters would
    // be negative, fall below 0x20 and be refused.
    for (unsigned char c : part)
      if (c < 0x20 || c == 0x7F || c == '\\') return std::nullopt;
    parts.push_back(std::move(part));
    b = e + 1;
  }
  return parts;
}

// Owns one descriptor and closes it at the end of the scope, so the early returns of
// write_confined need no cleanup of their own. Copying an Fd would make two owners close the same
// number.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

// Walks down from the root one folder descriptor at a time, writes the data to a temporary file in
// the last folder, then renames it into place. parts must not be empty, which confined_parts
// ensures by refusing an empty path. Errors carry the system's text and errno.
kb::Status write_confined(const std::filesystem::path& root, const std::vector<std::string>& parts,
                          const std::string& data) {
  std::error_code ec;
  // The result in ec is not looked at, because the open below fails with its own errno if the
  // folder is not there. The root may itself be a link; the no-follow rule starts with the parts
  // below it.
  std::filesystem::create_directories(root, ec);
  Fd dir;
  dir.fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir.fd < 0) return kb::make_error(std::strerror(errno), errno);
  // Every folder on the way is opened without following links, so the
  // write cannot be led out of the root.
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    // EEXIST is the normal case once a folder has been used. If the name belongs to a plain file
    // or a link instead, the openat that follows refuses it.
    if (mkdirat(dir.fd, parts[i].c_str(), 0755) != 0 && errno != EEXIST)
      return kb::make_error(std::strerror(errno), errno);
    Fd next;
    next.fd = openat(dir.fd, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next.fd < 0) return kb::make_error(std::strerror(errno), errno);
    // Swaps the two numbers, not the Fd objects. The deeper folder becomes dir, and next closes
    // the parent at the end of this round. Swapping the objects would go through a temporary copy,
    // whose destructor would close a descriptor still in use.
    std::swap(dir.fd, next.fd);
  }
  // The process id and a counter shared by all calls keep simultaneous writes of the same name
  // apart: "a.svg" in process 812 starts as ".a.svg.tmp812-0", and the next write gets "-1". The
  // temporary file sits in the target folder because a rename cannot cross file systems.
  static std::atomic<unsigned> serial{0};
  const std::string name = parts.back();
  const std::string tmp = "." + name + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(serial++);
  Fd out;
  // O_EXCL makes the call fail if the temporary name exists, even as a link, so no other file is
  // opened and overwritten by mistake.
  out.fd = openat(dir.fd, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (out.fd < 0) return kb::make_error(std::strerror(errno), errno);
  std::size_t done = 0;
  // write may take fewer bytes than asked, so the loop goes on from done; an interrupted call is
  // simply repeated. Empty data skips the loop and gives an empty file.
  while (done < data.size()) {
    const ssize_t n = write(out.fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Kept before the cleanup, as unlinkat may change errno and the caller would be told the
      // wrong reason.
      const int err = errno;
      unlinkat(dir.fd, tmp.c_str(), 0);
      return kb::make_error(std::strerror(err), err);
    }
    done += static_cast<std::size_t>(n);
  }
  // The data is synced before the rename, so the final name does not get to point at contents
  // still waiting to be written. The rename replaces an older file in one step: a reader sees the
  // old contents or the new, not a mix. If the sync fails, the rename is not tried and the old
  // file stays.
  if (fsync(out.fd) != 0 || renameat(dir.fd, tmp.c_str(), dir.fd, name.c_str()) != 0) {
    const int err = errno;
    unlinkat(dir.fd, tmp.c_str(), 0);
    return kb::make_error(std::strerror(err), err);
  }
  return kb::ok_status();
}

}  // namespace

// Writes one file for the page and gives the outcome as JSON text. The first test that fails
// decides the error, and the disk is not written to until data, size, path and root have all
// passed. The reply for bad Base64 is the one without the path.
std::string NorvEditorJS::write_file_reply(const std::string& path, const std::string& b64) {
  nlohmann::ordered_json reply;
  auto data = decode_b64(b64);
  if (!data) {
    reply = {{"ok", false}, {"error", "invalid base64"}};
  } else if (data->size() > kMaxPageFileBytes) {
    reply = {{"ok", false}, {"error", "file too large"}, {"path", path}};
  } else if (auto parts = confined_parts(path); !parts) {
    reply = {{"ok", false}, {"error", "path not allowed"}, {"path", path}};
  } else if (files_root().empty()) {
    reply = {{"ok", false}, {"error", "no data folder"}, {"path", path}};
  } else if (kb::Status s = write_confined(files_root(), *parts, *data); !s.ok()) {
    reply = {{"ok", false}, {"error", s.error().message}, {"path", path}};
  } else {
    reply = {{"ok", true}, {"bytes", data->size()}, {"path", path}};
  }
  // dump() throws when a string is not valid UTF-8, and confined_parts does not check the path for
  // that. The fixed text keeps the exception from reaching the caller.
  try {
    return reply.dump();
  } catch (const nlohmann::json::exception&) {
    return R"({"ok":false,"error":"reply-encode"})";
  }
}

// ---------------------------------------------------------------------------
// Exported pictures and attachments
// ---------------------------------------------------------------------------

void NorvEditorJS::save_exported_png(const std::string& text) {
  auto gui = gui_delegatex.lock();
  if (!gui) return;
  // Base64 has no comma in its alphabet, so whatever stands before the last one is the header of a
  // data URL: "data:image/png;base64,QUJD" leaves "QUJD". Text without a comma is taken as bare
  // Base64.
  const std::size_t comma = text.rfind(',');
  auto bytes = decode_b64(comma == std::string::npos ? text : text.substr(comma + 1));
  if (!bytes) return;
  // The pixel limit goes to the decoder itself, ahead of the check on the finished picture, which
  // takes width and height separately and gives an empty text when the size is accepted.
  gfx::DecodeOptions options;
  options.max_pixels = static_cast<std::uint64_t>(svgexport::kExportMaxPixels);
  auto image = gfx::DecodeImage(*bytes, options);
  if (!image) return;
  if (!svgexport::check_export_size((*image)->width(), (*image)->height()).empty()) return;
  auto png = gfx::EncodePng(**image);
  if (!png) return;
  auto folder = gui->downloads_folder();
  if (!folder) return;
  // Picks the first free name: "image.png", then "image 2.png", "image 3.png" and so on. The bound
  // on i keeps the search finite; "image 9999.png" is the last name it makes.
  std::filesystem::path file = *folder / "image.png";
  for (int i = 2; std::filesystem::exists(file) && i < 10000; ++i)
    file = *folder / ("image " + std::to_string(i) + ".png");
  if (kb::Status s = kb::write_file_atomic(file, *png); !s.ok()) {
    show_error(s.error());
    return;
  }
  // The task runs later and must not keep the delegate alive, so it holds a weak pointer and does
  // nothing if the delegate has gone by then.
  std::weak_ptr<NorvEditorJSDelegate> weak = gui;
  queue_->post([weak, file] {
    if (auto g = weak.lock()) g->reveal_file(file);
  });
}

// Fetches a dropped address and adds the result as an attachment. The address is tested and the
// user asked before anything is requested. The fetch then blocks a thread of its own, and its
// outcome comes back through the queue, where the delegate is used again.
void NorvEditorJS::fetch_drop_url(const std::string& url) {
  auto gui = gui_delegatex.lock();
  if (!gui || !is_fetchable_url(url)) return;
  if (!gui->confirm_fetch_url(url)) return;
  gui->toggle_feedback_palette();
  std::weak_ptr<NorvEditorJS> weak = weak_from_this();
  // fetcher and queue_ are copied into locals so that the thread does not touch the bridge's
  // members; the bridge may be destroyed while the fetch runs.
  auto fetch = fetcher ? fetcher : [](const std::string& u, std::size_t cap) { return safe_fetch(u, cap); };
  auto queue = queue_;
  std::thread([weak, url, fetch, queue] {
    kb::Result<std::string> body = fetch(url, kMaxFetchBytes);
    queue->post([weak, url, body = std::move(body)] {
      // Both are looked up only now, after the fetch. If the bridge or its delegate has gone, the
      // result is dropped, the error included.
      auto self = weak.lock();
      if (!self) return;
      auto g = self->gui_delegatex.lock();
      if (!g) return;
      if (!body) {
        self->show_error(body.error());
        return;
      }
      // The name is what follows the last slash, up to a query or fragment: an address ending in
      // "/a/pic.png?w=2" gives "pic.png". One ending in "/" leaves nothing and falls back to
      // "attachment". No type is passed along.
      std::string name = url.substr(url.find_last_of('/') + 1);
      if (auto q = name.find_first_of("?#"); q != std::string::npos) name.resize(q);
      g->add_attachment(name.empty() ? "attachment" : name, *body, std::nullopt);
    });
  }).detach();
}

// ---------------------------------------------------------------------------
// Context panel, shape dialogs and measurements
// ---------------------------------------------------------------------------

void NorvEditorJS::apply_context_panel(const PageValue& dict) {
  // A dictionary that gives no menu changes nothing. The menu is published before the wireframe
  // state is brought into line with it.
  auto menu = NorvMenuModel::from_dict(dict);
  auto gui = gui_delegatex.lock();
  if (!menu || !gui) return;
  gui->publish_current_menu(menu);
  // Zero and negative values both count as off. The setter is called just when the state differs,
  // so repeated panel updates do not switch the view again.
  const bool wire = menu->wireframe > 0;
  if (wire != gui->is_wireframe()) gui->set_wireframe(wire);
}

// A text "kind" is required, and without it the message is dropped. The position is optional: a
// missing or mistyped x or y becomes 0.
void NorvEditorJS::handle_shape_dialog_message(const PageValue& dict) {
  if (!dict.is_object() || dict.empty()) return;
  auto kind = dict.find("kind");
  if (kind == dict.end() || !kind->is_string()) return;
  const double x = number_or_none(dict, "x").value_or(0);
  const double y = number_or_none(dict, "y").value_or(0);
  if (auto gui = gui_delegatex.lock()) gui->open_shape_dialog(kind->get<std::string>(), x, y);
}

void NorvEditorJS::handle_measure_message(const PageValue& dict) {
  // Numbers are kept and booleans become 1 or 0, while other values are left out: {"w": 12.5,
  // "on": true, "unit": "mm"} gives w = 12.5 and on = 1. An empty map is still passed on.
  std::map<std::string, double> values;
  if (dict.is_object())
    for (auto it = dict.begin(); it != dict.end(); ++it) {
      if (it->is_number())
        values[it.key()] = it->get<double>();
      else if (it->is_boolean())
        values[it.key()] = it->get<bool>() ? 1 : 0;
    }
  if (auto gui = gui_delegatex.lock()) gui->apply_web_measure(values);
}

// ---------------------------------------------------------------------------
// Dispatch
// ---------------------------------------------------------------------------

namespace {

// A whole number an integer can hold (larger ones count as mistyped).
bool page_is_int(const PageValue& v) {
  if (!v.is_number()) return false;
  // Tests the value and not how it was written, so 3 and 3.0 pass and 3.5 does not. The bound lies
  // just under 2^63 (about 9.22e18), which keeps the handlers' casts to std::int64_t in range.
  const double d = v.get<double>();
  return std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9.2e18;
}

}  // namespace

// Routes a message by its name. An object under "msg" goes through the table and ends there,
// whether or not a handler took it; "log" and "err" take strings; an object under another name is
// merely written to the debug log.
void NorvEditorJS::dispatch_page_message(const std::string& name, const PageValue& body) {
  if (name == "scriptlog" || name == "msg") log("JS", name + " " + describe_payload(body));
  if (name == "msg" && body.is_object()) {
    using Gui = std::shared_ptr<NorvEditorJSDelegate>;
    // One row per message key: the handler gets the key's value and says
    // whether it took the message (a value of the wrong shape does not, and
    // the next key of the message gets its turn). The rows stand in the
    // order the keys are tried when a message carries several; lookups go
    // through an index sorted by key.
    struct Row {
      // The key views string literals and the handler is a plain function pointer, so the row
      // lambdas capture nothing and the table can be constexpr. gui may be null, and each handler
      // that uses it has to allow for that.
      std::string_view key;
      bool (*handle)(NorvEditorJS& js, const PageValue& v, const PageValue& body, const Gui& gui);
    };
    static constexpr Row kRows[] = {
        {"doc_ready",
         [](NorvEditorJS& js, const PageValue&, const PageValue&, const Gui&) {
           js.editor_loaded();
           return true;
         }},
        {"norv_write_file",
         [](NorvEditorJS& js, const PageValue& req, const PageValue&, const Gui&) {
           // A missing or mistyped field means the message was not taken. Once both are there it
           // counts as taken even if the write fails; the reply text, with the reason, goes to the
           // log.
           if (!req.is_object()) return false;
           auto p = req.find("path");
           auto b = req.find("b64");
           if (p == req.end() || !p->is_string() || b == req.end() || !b->is_string()) return false;
           js.log("JS", "norv_write_file -> " + js.write_file_reply(p->get<std::string>(), b->get<std::string>()));
           return true;
         }},
        {"pdf_log",
         [](NorvEditorJS&, const PageValue& v, const PageValue&, const Gui&) {
           if (!v.is_string()) return false;
           ALog().xdebug("PDFImport " + v.get<std::string>());
           return true;
         }},
        {"pdf_error",
         [](NorvEditorJS& js, const PageValue& v, const PageValue&, const Gui& gui) {
           if (!v.is_string()) return false;
           const std::string text = v.get<std::string>();
           ALog().xerror("pdf_error " + text);
           // The text is shown from the queue, not from inside the handler. With a null gui the
           // weak pointer is empty and the task does nothing.
           std::weak_ptr<NorvEditorJSDelegate> weak = gui;
           js.queue_->post([weak, text] {
             auto g = weak.lock();
             if (!g) return;
             if (text.rfind("Pathfinder", 0) == 0) {
               // The form with the space is cut first, since cutting "Pathfinder:" alone would
               // leave a blank at the front: "Pathfinder: no overlap" becomes "no overlap". Every
               // occurrence goes, not just the first.
               std::string info = text;
               for (std::string_view cut : {std::string_view("Pathfinder: "), std::string_view("Pathfinder:")})
                 for (std::size_t at = info.find(cut); at != std::string::npos; at = info.find(cut))
                   info.erase(at, cut.size());
               g->show_pdf_error("Pathfinder", info);
             } else {
               g->show_pdf_error("PDF import failed", text);
             }
           });
           return true;
         }},
        {"load_fonts",
         [](NorvEditorJS&, const PageValue& v, const PageValue&, const Gui& gui) {
           if (!v.is_object()) return false;
           if (gui) gui->publish_font_list(Payload::parse(v.dump()));
           return true;
         }},
        {"element_changed",
         [](NorvEditorJS&, const PageValue& v, const PageValue&, const Gui& gui) {
           if (!v.is_array()) return false;
           // Refreshes unless the change is exactly one tagged element and that element is a
           // group. single_group describes the last tagged element, so it means something only
           // together with count == 1. Two groups refresh, and so does an empty array.
           std::size_t count = 0;
           bool single_group = false;
           for (const PageValue& e : v)
             if (e.is_object() && e.contains("tag") && e["tag"].is_string()) {
               ++count;
               single_group = e["tag"] == "g";
             }
           if (!(count == 1 && single_group) && gui) gui->refresh_links_and_layers();
           return true;
         }},
        {"selected_panel",
         [](NorvEditorJS& js, const PageValue& d, const PageValue&, const Gui& gui) {
           if (!d.is_object()) return false;
           // Overwritten on each message, so a selection without one of these values clears it to
           // none instead of keeping the number of the previous selection.
           js.last_text_leading = number_or_none(d, "text_leading");
           js.last_text_tracking = number_or_none(d, "text_tracking");
           js.last_text_word_spacing = number_or_none(d, "text_word_spacing");
           if (gui) gui->update_selected_panel(SVGSelectedPanel::fromDictionary(Payload::parse(d.dump())));
           return true;
         }},
        {"svg_string_saved",
         [](NorvEditorJS&, const PageValue& v, const PageValue&, const Gui& gui) {
           if (!v.is_string()) return false;
           if (gui) gui->svg_string_saved(v.get<std::string>());
           return true;
         }},
        {"changed_canvas_size",
         [](NorvEditorJS&, const PageValue& a, const PageValue&, const Gui& gui) {
           // One entry that is not a whole number turns the message down: [800.5, 600] is not
           // taken. An array of whole numbers with a length other than 2 is taken but sets
           // nothing.
           if (!a.is_array() || !std::all_of(a.begin(), a.end(), page_is_int)) return false;
           if (a.size() == 2 && gui) gui->set_canvas_size(a[0].get<double>(), a[1].get<double>());
           return true;
         }},
        {"undo_stack_pointer",
         [](NorvEditorJS&, const PageValue& v, const PageValue&, const Gui& gui) {
           if (!page_is_int(v)) return false;
           if (gui) gui->undo_stack_changed(static_cast<std::int64_t>(v.get<double>()));
           return true;
         }},
        {"changed_zoom",
         [](NorvEditorJS&, const PageValue& v, const PageValue&, const Gui& gui) {
           if (!v.is_number()) return false;
           if (gui) gui->set_zoom(v.get<float>());
           return true;
         }},
        {"object_copy",
         [](NorvEditorJS&, const PageValue& v, const PageValue&, const Gui& gui) {
           if (!v.is_string()) return false;
           const std::string markup = v.get<std::string>();
           // An empty copy leaves the markup remembered earlier in place.
           if (gui && !markup.empty()) gui->set_last_copied_markup(markup);
           return true;
         }},
        {"feedback_chat_toggle",
         [](NorvEditorJS&, const PageValue&, const PageValue&, const Gui& gui) {
           if (gui) gui->toggle_feedback_palette();
           return true;
         }},
        {"feedback_chat_drop",
         [](NorvEditorJS&, const PageValue& d, const PageValue&, const Gui& gui) {
           if (!d.is_object()) return false;
           auto n = d.find("name");
           auto b = d.find("dataB64");
           if (n == d.end() || !n->is_string() || b == d.end() || !b->is_string()) return false;
           // Data that does not decode counts as not taken, so another key of the message may
           // still be tried.
           auto data = decode_b64(b->get<std::string>());
           if (!data) return false;
           if (gui) {
             // The type is optional: if it is missing or not a string, the attachment is added
             // without one.
             auto m = d.find("mime");
             gui->add_attachment(n->get<std::string>(), *data,
                                 m != d.end() && m->is_string() ? std::optional<std::string>(m->get<std::string>())
                                                                : std::nullopt);
           }
           return true;
         }},
        {"feedback_chat_drop_url",
         [](NorvEditorJS& js, const PageValue& v, const PageValue&, const Gui&) {
           // fetch_drop_url tests the address too but reports nothing back. Testing here lets an
           // unsuitable address count as not taken.
           if (!v.is_string() || !is_fetchable_url(v.get<std::string>())) return false;
           js.fetch_drop_url(v.get<std::string>());
           return true;
         }},
        {"toggle_palettes",
         [](NorvEditorJS&, const PageValue& v, const PageValue&, const Gui& gui) {
           if (!v.is_number()) return false;
           // The fraction is dropped before the comparison, so 2 and 2.7 both give true, and 1 or
           // 3 gives false.
           if (gui) gui->toggle_palettes(std::trunc(v.get<double>()) == 2);
           return true;
         }},
        {"palette_tab_toggle",
         [](NorvEditorJS&, const PageValue&, const PageValue&, const Gui& gui) {
           if (gui) gui->toggle_palettes(false);
           return true;
         }},
        {"workarea_scroll",
         [](NorvEditorJS&, const PageValue& a, const PageValue&, const Gui& gui) {
           // The exact length is checked first because the copy below reads six entries and fills
           // an array of six.
           if (!a.is_array() || a.size() != 6 ||
               !std::all_of(a.begin(), a.end(), [](const PageValue& x) { return x.is_number(); }))
             return false;
           std::array<double, 6> s{};
           for (std::size_t i = 0; i < 6; ++i) s[i] = a[i].get<double>();
           if (gui) gui->set_workarea_scroll(s);
           return true;
         }},
        {"norv_ruler_geom",
         [](NorvEditorJS&, const PageValue& v, const PageValue&, const Gui& gui) {
           if (!v.is_object()) return false;
           auto g = NorvRulerGeom::fromDict(v);
           if (!g) return false;
           if (gui) gui->set_ruler_geom(*g);
           return true;
         }},
        {"swatches_changed",
         [](NorvEditorJS&, const PageValue&, const PageValue& body, const Gui& gui) {
           // The row's own value is ignored; the colours stand beside it in the message.
           // {"swatches_changed": 1, "fill": "red"} passes "red" as fill and none as stroke.
           auto text_of = [&](const char* k) {
             auto it = body.find(k);
             return it != body.end() && it->is_string() ? std::optional<std::string>(it->get<std::string>())
                                                        : std::nullopt;
           };
           if (gui) gui->refreshPaintPanels(text_of("fill"), text_of("stroke"));
           return true;
         }},
        {"paint_family",
         [](NorvEditorJS& js, const PageValue& v, const PageValue&, const Gui&) {
           if (!v.is_string()) return false;
           // Any string other than "text" counts as "shape", so the state holds one of two values
           // after this row has run.
           js.text_edit_state.paint_family = v == "text" ? "text" : "shape";
           return true;
         }},
        {"paint_memory",
         [](NorvEditorJS&, const PageValue& d, const PageValue&, const Gui&) {
           if (!d.is_object()) return false;
           auto text_of = [&](const char* k) {
             auto it = d.find(k);
             return it != d.end() && it->is_string() ? std::optional<std::string>(it->get<std::string>())
                                                     : std::nullopt;
           };
           // A message without a family is stored under shape. If neither fill nor stroke is a
           // string, the settings are not touched at all.
           const std::string family = text_of("family").value_or("shape");
           const auto fill = text_of("fill"), stroke = text_of("stroke");
           if (fill || stroke) {
             LmPrefUIObj& prefs = LmPrefUIObj::shared();
             LmSettings s = prefs.settings;
             // f and k refer into the copy s, so the shared settings stay as they are until the
             // comparison below. A colour that was not sent keeps its stored value.
             auto& f = family == "text" ? s.paint_fill_text : s.paint_fill_shape;
             auto& k = family == "text" ? s.paint_stroke_text : s.paint_stroke_shape;
             if (fill) f = fill;
             if (stroke) k = stroke;
             // The comparison saves a write of the preferences when the page repeats colours that
             // are already stored.
             if (s.toJSON() != prefs.settings.toJSON()) {
               prefs.settings = s;
               (void)prefs.save_pref();
             }
           }
           return true;
         }},
        {"shape_dialog",
         [](NorvEditorJS& js, const PageValue& v, const PageValue&, const Gui&) {
           if (!v.is_object()) return false;
           js.handle_shape_dialog_message(v);
           return true;
         }},
        {"measure",
         [](NorvEditorJS& js, const PageValue& v, const PageValue&, const Gui&) {
           if (!v.is_object()) return false;
           js.handle_measure_message(v);
           return true;
         }},
        {"images",
         [](NorvEditorJS&, const PageValue& v, const PageValue&, const Gui& gui) {
           if (!v.is_array()) return false;
           if (gui) {
             std::vector<NorvLinkItem> items;
             for (const PageValue& d : v)
               if (d.is_object()) {
                 // Only string attributes are kept, and entries that are not objects are skipped.
                 // An empty array still reaches the delegate, as an empty list.
                 std::map<std::string, std::string> attrs;
                 for (auto it = d.begin(); it != d.end(); ++it)
                   if (it->is_string()) attrs[it.key()] = it->get<std::string>();
                 items.push_back(imageItemFromAttributes(attrs));
               }
             gui->wire_links_vm(items);
           }
           return true;
         }},
        {"dbg",
         [](NorvEditorJS&, const PageValue& v, const PageValue&, const Gui& gui) {
           if (!v.is_string()) return false;
           if (gui) gui->append_debug_line(v.get<std::string>());
           return true;
         }},
        {"selected_mode",
         [](NorvEditorJS&, const PageValue& v, const PageValue&, const Gui& gui) {
           if (!v.is_string()) return false;
           const std::string mode = v.get<std::string>();
           // "textedit" is taken but not passed on, so the delegate's tool does not change when
           // the page enters that mode.
           if (mode != "textedit" && gui) gui->page_selected_tool(mode);
           return true;
         }},
        {"exported_png",
         [](NorvEditorJS& js, const PageValue& v, const PageValue&, const Gui&) {
           if (!v.is_string()) return false;
           js.save_exported_png(v.get<std::string>());
           return true;
         }},
        {"update_context_panel",
         [](NorvEditorJS& js, const PageValue& v, const PageValue&, const Gui&) {
           if (!v.is_object()) return false;
           js.apply_context_panel(v);
           return true;
         }},
        {"shape_created",
         [](NorvEditorJS&, const PageValue&, const PageValue&, const Gui& gui) {
           if (gui) gui->select_selection_tool();
           return true;
         }},
        {"text_edit_started",
         [](NorvEditorJS& js, const PageValue&, const PageValue&, const Gui&) {
           js.text_edit_state.is_text_editing = true;
           return true;
         }},
        {"text_edit_ended",
         [](NorvEditorJS& js, const PageValue&, const PageValue&, const Gui&) {
           // Clears the selection along with the editing flag, so nothing is left over from the
           // text just closed. The tick goes up even if the other fields already held these
           // values.
           js.text_edit_state.is_text_editing = false;
           js.text_edit_state.text_has_selection = false;
           js.text_edit_state.text_length = 0;
           ++js.text_edit_state.text_sel_tick;
           return true;
         }},
        {"text_edit_sel",
         [](NorvEditorJS& js, const PageValue& d, const PageValue&, const Gui&) {
           if (!d.is_object()) return false;
           auto h = d.find("has");
           auto l = d.find("len");
           // Missing or mistyped fields do not turn the message down; they read as no selection
           // and length 0.
           js.text_edit_state.text_has_selection = h != d.end() && h->is_boolean() && h->get<bool>();
           js.text_edit_state.text_length =
               l != d.end() && page_is_int(*l) ? static_cast<std::int64_t>(l->get<double>()) : 0;
           ++js.text_edit_state.text_sel_tick;
           return true;
         }},
        {"js_undo",
         [](NorvEditorJS&, const PageValue& v, const PageValue&, const Gui&) {
           if (!v.is_object()) return false;
           ALog().xdebug("js_undo " + v.dump());
           return true;
         }},
        {"js_redo",
         [](NorvEditorJS&, const PageValue& v, const PageValue&, const Gui&) {
           if (!v.is_object()) return false;
           ALog().xdebug("js_redo " + v.dump());
           return true;
         }},
    };
    // Built once, on first use, and shared by later calls. It holds row numbers sorted by key, so
    // a new row needs no second entry here. The numbers are stored in eight bits, which limits the
    // table to 256 rows.
    static const auto kByKey = [] {
      std::array<std::uint8_t, std::size(kRows)> idx{};
      for (std::size_t i = 0; i < idx.size(); ++i) idx[i] = static_cast<std::uint8_t>(i);
      std::sort(idx.begin(), idx.end(), [](std::uint8_t a, std::uint8_t b) { return kRows[a].key < kRows[b].key; });
      return idx;
    }();
    // The rows of the message's keys, tried in row order.
    std::vector<std::uint8_t> hits;
    for (auto it = body.begin(); it != body.end(); ++it) {
      const std::string_view key = it.key();
      // lower_bound finds the first row whose key is not smaller, which may be a different key,
      // hence the comparison after it. Keys without a row are ignored.
      auto at = std::lower_bound(kByKey.begin(), kByKey.end(), key,
                                 [](std::uint8_t i, std::string_view k) { return kRows[i].key < k; });
      if (at != kByKey.end() && kRows[*at].key == key) hits.push_back(*at);
    }
    // Sorting the row numbers restores table order, whatever order the page used. In {"measure":
    // {}, "doc_ready": 1} the doc_ready row runs first, and since it takes every value, measure is
    // not run.
    std::sort(hits.begin(), hits.end());
    if (hits.empty()) return;
    // Locked once and held until the handlers are done, so the delegate cannot disappear between
    // two of them.
    const Gui gui = gui_delegatex.lock();
    for (std::uint8_t i : hits)
      if (kRows[i].handle(*this, body.at(std::string(kRows[i].key)), body, gui)) return;
    return;
  }
  if (name == "log" && body.is_string()) {
    ALog().xdebug("WKLOG " + body.get<std::string>());
    log("JS", body.get<std::string>());
    return;
  }
  // The text goes to both logs first, so it is recorded even without a delegate. Reporting needs
  // the delegate, because that is where the user's choice is read; with none, nothing is sent.
  if (name == "err" && body.is_string()) {
    const std::string text = body.get<std::string>();
    ALog().xerror("WKERR " + text);
    log("JSERR", text);
    auto gui = gui_delegatex.lock();
    if (gui) gui->show_error_log_line(text);
    // A page error leaves the machine only when the user has turned
    // diagnostics on, and never with the computer's name.
    if (gui && gui->diagnostics_enabled()) reportError(text, "NorvEditorJS.err", "js-error");
    return;
  }
  if (body.is_object()) ALog().xdebug("dict " + body.dump());
}

}  // namespace engine
