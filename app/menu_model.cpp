/*
 * Builds menu rows, turns their key equivalents into comparable chords, and edits the bar while
 * telling its observers. A chord is normalised to lower-cased key text plus modifier bits, and
 * `chord_table` walks the menus depth first to group the rows that claim each one.
 * `NorvChordOwners` keeps the chords with several claimants and asks the router, at each query,
 * which claimant owns the chord now. It works from a snapshot, so it has to be built again after
 * the model changes. The edit operations each finish by calling `changed()`, whereas writing to a
 * row's fields directly notifies nobody.
 */
#include "app/menu_model.h"

#include <algorithm>
#include <cctype>

std::string norv_key::function_key(int n) {
  // U+F704 is F1; encoded as UTF-8 (three bytes, EF 9C 84 for F1).
  const char32_t c = 0xF704 + static_cast<char32_t>(n - 1);
  // Three bytes are enough because the range stays below U+10000. F5 is U+F708, giving EF 9C 88.
  // `n` is not checked; `portable_key` names 1 to 35.
  std::string out;
  out += static_cast<char>(0xE0 | ((c >> 12) & 0x0F));
  out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out += static_cast<char>(0x80 | (c & 0x3F));
  return out;
}

NorvMenuItem NorvMenuItem::command(std::string title, std::string action, std::string key, std::uint32_t modifiers) {
  NorvMenuItem item;
  item.title = std::move(title);
  item.action = std::move(action);
  item.key = std::move(key);
  item.modifiers = modifiers;
  return item;
}

NorvMenuItem NorvMenuItem::toggle(std::string title, std::string action, std::string key, std::uint32_t modifiers) {
  NorvMenuItem item = command(std::move(title), std::move(action), std::move(key), modifiers);
  item.checkable = true;
  return item;
}

NorvMenuItem NorvMenuItem::with(std::string title, std::string action, std::string represented, bool checkable) {
  NorvMenuItem item = command(std::move(title), std::move(action));
  item.represented = std::move(represented);
  item.checkable = checkable;
  return item;
}

NorvMenuItem NorvMenuItem::submenu(std::string title, std::vector<NorvMenuItem> items) {
  NorvMenuItem item;
  item.title = std::move(title);
  item.items = std::move(items);
  // Marks the row as a submenu even when `items` is empty, so `has_submenu()` still holds.
  item.submenu_row = true;
  return item;
}

NorvMenuItem NorvMenuItem::divider() {
  NorvMenuItem item;
  item.separator = true;
  // A new item starts with the Command modifier, which a separator must not carry.
  item.modifiers = 0;
  return item;
}

NorvCommand NorvMenuItem::invocation() const {
  NorvCommand cmd(action, represented);
  // The target travels with the command, so a row that names its receiver keeps it among a chord's
  // claimants.
  cmd.target = target;
  return cmd;
}

std::string NorvMenuItem::shortcut() const { return key.empty() ? std::string() : norv_portable_chord(key, modifiers); }

namespace {

// The first code point of UTF-8 text; 0 for empty text.
char32_t first_code_point(std::string_view s, std::size_t* length = nullptr) {
  // `length` is left untouched here; `one_character` starts its count at 0 for that reason.
  if (s.empty()) return 0;
  const auto b = static_cast<unsigned char>(s[0]);
  std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  // A sequence cut short is clamped to the text, so the loop below never reads past its end.
  if (n > s.size()) n = s.size();
  char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
  for (std::size_t i = 1; i < n; ++i) c = (c << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
  if (length) *length = n;
  return c;
}

// True when the first code point uses up the whole text: "é" (two bytes) passes, "ab" does not.
bool one_character(std::string_view s) {
  std::size_t n = 0;
  first_code_point(s, &n);
  return !s.empty() && n == s.size();
}

std::string lower_key_text(std::string_view s) {
  std::string out(s);
  // The cast matters: `std::tolower` is undefined for negative values, which bytes of UTF-8 text
  // can be where `char` is signed.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The key's portable name: letters upper-cased, function keys and a few
// control characters by name.
std::string portable_key(std::string_view key) {
  const char32_t c = first_code_point(key);
  if (one_character(key)) {
    if (c >= 0xF704 && c <= 0xF726) return "F" + std::to_string(static_cast<int>(c - 0xF704 + 1));
    if (c == 0x08 || c == 0x7F) return "Backspace";
    if (c == 0x0D || c == 0x03) return "Return";
    if (c == 0x1B) return "Esc";
    if (c == 0x09) return "Tab";
    // Just a single ASCII character is upper-cased; other text, "é" included, is returned
    // unchanged below.
    if (c < 0x80) return std::string(1, static_cast<char>(std::toupper(static_cast<int>(c))));
  }
  return std::string(key);
}

const NorvMenuItem* find_in(const std::vector<NorvMenuItem>& items, std::string_view action) {
  // An action's first item (items that differ by represented object share it).
  for (const NorvMenuItem& it : items) {
    // Rows without an action are skipped, so looking up an empty action finds nothing. A row is
    // tested before its own submenu.
    if (!it.action.empty() && it.action == action) return &it;
    if (const NorvMenuItem* sub = find_in(it.items, action)) return sub;
  }
  return nullptr;
}

// A plain typing key: one printable character without Ctrl or Command
// (Option is allowed). Such a key equivalent is for the menu's display.
bool plain_typing_key(std::string_view key, std::uint32_t modifiers) {
  if (modifiers & (norv_mod::command | norv_mod::control)) return false;
  if (!one_character(key)) return false;
  const char32_t c = first_code_point(key);
  return c >= 0x20 && c < 0xF700 && c != 0x7F;
}

// A key without Ctrl, Alt or Meta that is not a function key (Backspace,
// the Tools letters) belongs to whatever has the focus: routed as a chord
// it would be taken from the canvas and from text being typed.
bool focus_key(std::string_view key, std::uint32_t modifiers) {
  // Shift is left out of this test: Shift+F6 can be routed as a chord, while Shift+Backspace stays
  // with the focus.
  if (modifiers & (norv_mod::command | norv_mod::control | norv_mod::option)) return false;
  const char32_t c = first_code_point(key);
  return !(one_character(key) && c >= 0xF704 && c <= 0xF726);
}

void collect_chords(const std::vector<NorvMenuItem>& items, std::vector<NorvChordRow>& out) {
  for (const NorvMenuItem& it : items) {
    if (!it.hidden && !it.separator && !it.key.empty() && !it.action.empty() &&
        !plain_typing_key(it.key, it.modifiers & norv_mod::chord_bits) &&
        !focus_key(it.key, it.modifiers & norv_mod::chord_bits)) {
      const std::string key = lower_key_text(it.key);
      // Takes the original key, not the lower-cased one, because an upper-case letter implies
      // Shift. "K" with Command and "k" with Command and Shift therefore land in the same row.
      const std::uint32_t bits = norv_chord_bits(it.key, it.modifiers);
      auto row = std::find_if(out.begin(), out.end(), [&](const NorvChordRow& r) { return r.key == key && r.bits == bits; });
      if (row == out.end()) row = out.insert(out.end(), NorvChordRow{key, bits, {}});
      // Claimants are appended in walk order, which later decides who wins when several are
      // enabled.
      row->claimants.push_back(it.invocation());
    }
    collect_chords(it.items, out);
  }
}

}  // namespace

std::uint32_t norv_chord_bits(std::string_view key, std::uint32_t modifiers) {
  // Drops flags outside the four chord bits: 0x900000 (Command and function) becomes 0x100000.
  std::uint32_t bits = modifiers & norv_mod::chord_bits;
  if (key.size() == 1 && std::isupper(static_cast<unsigned char>(key[0]))) bits |= norv_mod::shift;
  return bits;
}

// The modifier order is fixed, so equal chords give equal text: "K" with Command gives
// "Ctrl+Shift+K".
std::string norv_portable_chord(std::string_view key, std::uint32_t modifiers) {
  const std::uint32_t bits = norv_chord_bits(key, modifiers);
  std::string out;
  if (bits & norv_mod::command) out += "Ctrl+";
  if (bits & norv_mod::control) out += "Meta+";
  if (bits & norv_mod::option) out += "Alt+";
  if (bits & norv_mod::shift) out += "Shift+";
  return out + portable_key(key);
}

// The pointer refers into `menus`, so inserting or removing a menu can invalidate it.
NorvMenu* NorvMainMenu::menu(std::string_view title) {
  for (NorvMenu& m : menus)
    if (m.title == title) return &m;
  return nullptr;
}

const NorvMenu* NorvMainMenu::menu(std::string_view title) const {
  for (const NorvMenu& m : menus)
    if (m.title == title) return &m;
  return nullptr;
}

int NorvMainMenu::index_of(std::string_view title) const {
  for (std::size_t i = 0; i < menus.size(); ++i)
    if (menus[i].title == title) return static_cast<int>(i);
  return -1;
}

const NorvMenuItem* NorvMainMenu::find_action(std::string_view action) const {
  for (const NorvMenu& m : menus)
    if (const NorvMenuItem* it = find_in(m.items, action)) return it;
  return nullptr;
}

NorvMenuItem* NorvMainMenu::find_action(std::string_view action) {
  // Casting const away is sound because this overload is called on a non-const object.
  return const_cast<NorvMenuItem*>(std::as_const(*this).find_action(action));
}

std::vector<NorvChordRow> NorvMainMenu::chord_table() const {
  std::vector<NorvChordRow> out;
  for (const NorvMenu& m : menus) collect_chords(m.items, out);
  return out;
}

NorvChordOwners::NorvChordOwners(const NorvMainMenu& menu) {
  for (NorvChordRow& row : menu.chord_table())
    if (row.claimants.size() > 1) shared_.push_back(std::move(row));
}

// Normalises the key and modifiers just as `collect_chords` does; the two must stay in step or
// lookups miss.
const NorvChordRow* NorvChordOwners::shared_row(std::string_view key, std::uint32_t modifiers) const {
  const std::string lower = lower_key_text(key);
  const std::uint32_t bits = norv_chord_bits(key, modifiers);
  for (const NorvChordRow& row : shared_)
    if (row.key == lower && row.bits == bits) return &row;
  return nullptr;
}

std::optional<NorvCommand> NorvChordOwners::owner(std::string_view key, std::uint32_t modifiers,
                                                  const NorvMenuRouter& router) const {
  const NorvChordRow* row = shared_row(key, modifiers);
  if (!row) return std::nullopt;
  // With no claimant enabled, index 0 is used; it exists because shared rows have at least two
  // claimants.
  return row->claimants[router.first_enabled(row->claimants).value_or(0)];
}

bool NorvChordOwners::shows_chord(const NorvCommand& cmd, std::string_view key, std::uint32_t modifiers,
                                  const NorvMenuRouter& router) const {
  if (key.empty()) return false;
  const std::optional<NorvCommand> who = owner(key, modifiers, router);
  // No owner means the chord is not shared, so the row shows it. The represented object is
  // compared too, since rows can share an action and differ only there.
  return !who || (who->action == cmd.action && who->represented == cmd.represented);
}

// An observer that edits through these operations re-enters this function, so it needs its own
// guard against endless recursion. One registered during a pass is first called on the next.
void NorvMainMenu::changed() {
  // Observers may edit the menu in turn; iterate over a copy.
  const std::vector<Observer> now = *observers_;
  for (const Observer& fn : now)
    if (fn) fn();
}

// An index past the end appends. The insertion may move sibling rows, so pointers and references
// into `rows` must not be kept across it.
void NorvMainMenu::insert(std::vector<NorvMenuItem>& rows, std::size_t index, NorvMenuItem item) {
  index = std::min(index, rows.size());
  rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(index), std::move(item));
  changed();
}

void NorvMainMenu::append(std::vector<NorvMenuItem>& rows, NorvMenuItem item) { insert(rows, rows.size(), std::move(item)); }

// Unlike `insert`, the index is not clamped: it must be below `rows.size()`. The removed row is
// handed back, so it can be inserted elsewhere.
NorvMenuItem NorvMainMenu::remove(std::vector<NorvMenuItem>& rows, std::size_t index) {
  NorvMenuItem out = std::move(rows[index]);
  rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(index));
  changed();
  return out;
}

void NorvMainMenu::insert_menu(std::size_t index, NorvMenu menu) {
  index = std::min(index, menus.size());
  menus.insert(menus.begin() + static_cast<std::ptrdiff_t>(index), std::move(menu));
  changed();
}

// `index` must name an existing menu; the -1 that `index_of` returns for a missing title must be
// ruled out first.
void NorvMainMenu::remove_menu(std::size_t index) {
  menus.erase(menus.begin() + static_cast<std::ptrdiff_t>(index));
  changed();
}

// Observers run before this returns, and one that edits the rows may leave `item` dangling for the
// caller.
void NorvMainMenu::set_key(NorvMenuItem& item, std::string key) {
  item.key = std::move(key);
  changed();
}
