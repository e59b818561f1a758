/*
 * Builds, searches and merges Macintosh resource forks as byte blocks, and keeps them in
 * AppleDouble companion files. The general writer first computes a layout that validates the
 * entries and fixes the sizes, then emits header, data, map, type list, references and names in
 * that order, so offsets are known before they are written. Lookups share one bounds-checked view
 * of the map, and the entries they yield point into the fork's own bytes, which must outlive them.
 * Merging lists a fork's resources followed by the document's own and passes that list to the same
 * writer.
 */
#include "raster/formats/resource_fork.h"

#include <cstring>

#include "raster/formats/format_bytes.h"
#include "raster/formats/format_support.h"

namespace {

// With its 4-byte length word the largest item comes to 2^32 - 1 bytes, the last value that 32
// bits hold.
constexpr uint64_t kMaxData = (uint64_t{1} << 32) - 5;
// A reference stores its data offset in three bytes. The limit applies to where an item starts;
// the last item may run past it.
constexpr uint64_t kMaxDataOffset = 0xFFFFFF;
constexpr uint64_t kTwo32 = uint64_t{1} << 32;
constexpr uint32_t kStrType = tessel_four_cc('S', 'T', 'R', ' ');

// The computed shape of a fork for a list of entries.
struct ForkLayout {
  // types and counts run in parallel and have room for the case that no two entries share a type.
  uint32_t* types = nullptr;  // distinct types, ascending
  uint64_t* counts = nullptr;  // resources per type
  uint64_t type_count = 0;
  uint64_t data_length = 0;
  // Includes one length byte for each name.
  uint64_t name_length = 0;
  uint64_t map_length = 0;
  uint64_t total = 0;
  // Freeing here lets the functions that hold a layout return early without cleanup. A copied
  // layout would free both arrays twice.
  ~ForkLayout() {
    tessel_format_free(types);
    tessel_format_free(counts);
  }
};

// 0, -1 for entries that break a rule, -2 for no memory.
int compute_layout(const TesselResourceEntry* entries, uint64_t count, ForkLayout* layout) {
  // A fork cannot be empty, because the map stores its counts less one. The map's size limit below
  // is tighter than 65536: with a single type, at most 5458 resources fit.
  if (!entries || count < 1 || count > 65536) return TESSEL_ERROR_INVALID_ARGUMENT;
  layout->types = static_cast<uint32_t*>(tessel_format_alloc(count * sizeof(uint32_t)));
  layout->counts = static_cast<uint64_t*>(tessel_format_alloc(count * sizeof(uint64_t)));
  if (!layout->types || !layout->counts) return TESSEL_ERROR_ALLOCATION_FAILED;
  uint64_t offset = 0;
  for (uint64_t i = 0; i < count; ++i) {
    const TesselResourceEntry& e = entries[i];
    if (e.data_length > kMaxData || (!e.data && e.data_length) || e.name_length > 255 || (!e.name && e.name_length))
      return TESSEL_ERROR_INVALID_ARGUMENT;
    // Tested before the item is added, so it looks at the item's start and not its end.
    if (offset > kMaxDataOffset) return TESSEL_ERROR_INVALID_ARGUMENT;
    offset += e.data_length + 4;
    // Testing in each round also keeps the 64-bit sum from wrapping.
    if (offset >= kTwo32) return TESSEL_ERROR_INVALID_ARGUMENT;
    if (e.name_length) layout->name_length += e.name_length + 1;
    // Insert the type into the sorted list of distinct types.
    uint64_t at = 0;
    while (at < layout->type_count && layout->types[at] < e.type) ++at;
    if (at < layout->type_count && layout->types[at] == e.type) {
      ++layout->counts[at];
    } else {
      // Both arrays shift together so that a count stays beside its type. There is room, as
      // type_count is at most i here and i is below count.
      std::memmove(layout->types + at + 1, layout->types + at, (layout->type_count - at) * sizeof(uint32_t));
      std::memmove(layout->counts + at + 1, layout->counts + at, (layout->type_count - at) * sizeof(uint64_t));
      layout->types[at] = e.type;
      layout->counts[at] = 1;
      ++layout->type_count;
    }
  }
  layout->data_length = offset;
  // 28 bytes of map head and a 2-byte type count, then 8 bytes per type and 12 per reference. One
  // type with one resource gives 30 + 8 + 12 = 50.
  const uint64_t lists = 30 + 8 * layout->type_count + 12 * count;
  layout->map_length = lists + layout->name_length;
  // lists is also the offset of the name list, which the map stores in 16 bits.
  if (lists > 65535 || layout->map_length > 65535) return TESSEL_ERROR_INVALID_ARGUMENT;
  // The data starts at 256: a 16-byte header and 240 zero bytes.
  layout->total = 256 + layout->data_length + layout->map_length;
  if (layout->total >= kTwo32) return TESSEL_ERROR_INVALID_ARGUMENT;
  return TESSEL_OK;
}

// Used at the start of the fork and again at the start of the map, with the same values. The map
// follows the data directly, hence its offset of 256 + data_length.
void put_header(TesselFormatWriter* w, uint64_t data_length, uint64_t map_length) {
  tessel_format_writer_put_long(w, 256);
  tessel_format_writer_put_long(w, static_cast<uint32_t>(256 + data_length));
  tessel_format_writer_put_long(w, static_cast<uint32_t>(data_length));
  tessel_format_writer_put_long(w, static_cast<uint32_t>(map_length));
}

// The header, map and type list of fork bytes, checked against their size.
struct ForkView {
  // Borrowed: the view, and the pointers taken from it, last only as long as the caller keeps
  // these bytes.
  const uint8_t* bytes;
  uint64_t size;
  uint64_t data_offset, map_offset, data_length, map_length;
  uint64_t type_list;     // absolute offset of the type list
  uint64_t type_room;     // map bytes from the type list to the map's end
  uint64_t type_count;
  uint64_t name_list;     // absolute offset of the name list
  uint64_t name_list_rel;
};

// 0 or -4; check_names adds the test of the name list offset.
int view_fork(const uint8_t* b, uint64_t size, bool check_names, ForkView* v) {
  v->bytes = b;
  v->size = size;
  // These 16 bytes are read without a test, so callers must refuse a smaller size first.
  v->data_offset = tessel_read_be32_from_bytes(b);
  v->map_offset = tessel_read_be32_from_bytes(b + 4);
  v->data_length = tessel_read_be32_from_bytes(b + 8);
  v->map_length = tessel_read_be32_from_bytes(b + 12);
  // 28 bytes of map are needed to read the two list offsets at 24 and 26.
  if (!tessel_range_is_inside(v->data_offset, v->data_length, size) ||
      !tessel_range_is_inside(v->map_offset, v->map_length, size) || v->map_length < 28)
    return TESSEL_ERROR_IO;
  const uint64_t type_rel = tessel_read_be16_from_bytes(b + v->map_offset + 24);
  v->name_list_rel = tessel_read_be16_from_bytes(b + v->map_offset + 26);
  // Leaves room for the 2-byte type count. The subtraction cannot wrap, since the map has at least
  // 28 bytes.
  if (type_rel > v->map_length - 2) return TESSEL_ERROR_IO;
  // Lookups that ignore names skip this test, so a bad name offset does not stop them.
  if (check_names && v->name_list_rel > v->map_length) return TESSEL_ERROR_IO;
  v->type_list = v->map_offset + type_rel;
  v->type_room = v->map_length - type_rel;
  // Counts are stored less one: 0 means one type.
  v->type_count = uint64_t{tessel_read_be16_from_bytes(b + v->type_list)} + 1;
  // With 26 bytes of room, (26 - 2) / 8 = 3 types fit and a fourth is refused.
  if (v->type_room < 2 || (v->type_room - 2) / 8 < v->type_count) return TESSEL_ERROR_IO;
  v->name_list = v->map_offset + v->name_list_rel;
  return TESSEL_OK;
}

// The data of the reference at absolute offset ref: 0 or -4.
int reference_data(const ForkView& v, uint64_t ref, const uint8_t** data, uint64_t* length) {
  // The caller must already know that the 12-byte reference is inside the fork. The offset counts
  // from the start of the data area.
  const uint64_t d = tessel_read_be24_from_bytes(v.bytes + ref + 5);
  if (!tessel_range_is_inside(d, 4, v.data_length)) return TESSEL_ERROR_IO;
  const uint64_t n = tessel_read_be32_from_bytes(v.bytes + v.data_offset + d);
  // Tested against the data area, which view_fork placed inside the fork: in an area of 20 bytes,
  // offset 10 allows a length of 6 but not 7.
  if (!tessel_range_is_inside(d + 4, n, v.data_length)) return TESSEL_ERROR_IO;
  *data = v.bytes + v.data_offset + d + 4;
  *length = n;
  return TESSEL_OK;
}

// A null list is acceptable only with a count of 0, and null data only with a length of 0. The
// merge reads the list without further tests.
bool misc_list_sound(const TesselImageDocument* d) {
  if (!d->misc_resources) return d->misc_resource_count == 0;
  for (uint64_t i = 0; i < d->misc_resource_count; ++i)
    if (!d->misc_resources[i].data && d->misc_resources[i].length) return false;
  return true;
}

// The fork's resources followed by the document's miscellaneous resources.
// 0 with a new list (null for an empty one), -1, -2 or -4.
int merged_entries(const TesselImageDocument* doc, const uint8_t* fork, uint64_t size, TesselResourceEntry** out,
                   uint64_t* out_count) {
  *out = nullptr;
  *out_count = 0;
  if (!doc || !misc_list_sound(doc)) return TESSEL_ERROR_INVALID_ARGUMENT;
  // A null fork of size 0 is valid and means that only the document's resources are listed.
  if (!fork && size) return TESSEL_ERROR_INVALID_ARGUMENT;
  uint64_t fork_count = 0;
  ForkView v{};
  if (fork) {
    if (size < 16) return TESSEL_ERROR_IO;
    if (view_fork(fork, size, true, &v) != TESSEL_OK) return TESSEL_ERROR_IO;
    // A first pass adds up the references so that the list can be allocated once. The second pass
    // reads the same counts and therefore stays within it.
    for (uint64_t t = 0; t < v.type_count; ++t)
      fork_count += uint64_t{tessel_read_be16_from_bytes(fork + v.type_list + 2 + 8 * t + 4)} + 1;
  }
  const uint64_t total = fork_count + doc->misc_resource_count;
  // The upper bound keeps the multiplication by the entry size within 64 bits.
  if (total < fork_count || total > (uint64_t{1} << 40)) return TESSEL_ERROR_IO;
  if (total == 0) return TESSEL_OK;
  auto* list = static_cast<TesselResourceEntry*>(tessel_format_alloc(total * sizeof(TesselResourceEntry)));
  if (!list) return TESSEL_ERROR_ALLOCATION_FAILED;
  // Zeroed entries have no name and no attributes, which is how the document's resources stay, as
  // only four of their fields are set.
  std::memset(list, 0, total * sizeof(TesselResourceEntry));
  uint64_t n = 0;
  for (uint64_t t = 0; fork && t < v.type_count; ++t) {
    const uint8_t* te = fork + v.type_list + 2 + 8 * t;
    const uint32_t type = tessel_read_be32_from_bytes(te);
    const uint64_t refs = uint64_t{tessel_read_be16_from_bytes(te + 4)} + 1;
    const uint64_t list_rel = tessel_read_be16_from_bytes(te + 6);
    // The reference list is located from the start of the type list, not from the start of the
    // map.
    if (!tessel_range_is_inside(list_rel, refs * 12, v.type_room)) {
      tessel_format_free(list);
      return TESSEL_ERROR_IO;
    }
    for (uint64_t r = 0; r < refs; ++r) {
      const uint64_t ref = v.type_list + list_rel + 12 * r;
      TesselResourceEntry& e = list[n++];
      e.type = type;
      e.id = static_cast<int16_t>(tessel_read_be_i16_from_bytes(fork + ref));
      e.attributes = fork[ref + 4];
      if (reference_data(v, ref, &e.data, &e.data_length) != TESSEL_OK) {
        tessel_format_free(list);
        return TESSEL_ERROR_IO;
      }
      const uint64_t name_rel = tessel_read_be16_from_bytes(fork + ref + 2);
      if (name_rel != 0xFFFF) {
        const uint64_t at = v.name_list + name_rel;
        // A name is a length byte followed by its characters. The length byte itself must be
        // inside before it is read to test the rest.
        if (!tessel_range_is_inside(at, 1, size) || !tessel_range_is_inside(at + 1, fork[at], size)) {
          tessel_format_free(list);
          return TESSEL_ERROR_IO;
        }
        e.name = fork + at + 1;
        e.name_length = fork[at];
      }
    }
  }
  // Equal types and ids are not merged. Where both sides have the same pair, both are written, and
  // a search finds the fork's one because it comes first.
  for (uint64_t i = 0; i < doc->misc_resource_count; ++i) {
    const TesselMiscResource& m = doc->misc_resources[i];
    TesselResourceEntry& e = list[n++];
    e.type = m.type;
    e.id = m.id;
    // The data remains the document's, so the list is later freed alone, without the blocks it
    // points to.
    e.data = m.data;
    e.data_length = m.length;
  }
  *out = list;
  *out_count = n;
  return TESSEL_OK;
}

// Cuts the list back to its first keep entries and frees the data of the others. The array itself
// goes only when nothing is kept.
void drop_misc_from(TesselImageDocument* d, uint64_t keep) {
  for (uint64_t i = keep; i < d->misc_resource_count; ++i) tessel_format_free(d->misc_resources[i].data);
  d->misc_resource_count = keep;
  if (keep == 0) {
    tessel_format_free(d->misc_resources);
    d->misc_resources = nullptr;
  }
}

}  // namespace

// Runs the whole layout, so 0 can mean a broken rule or no memory.
uint64_t tessel_resource_fork_max_encoded_length(const TesselResourceEntry* entries, uint64_t count) {
  ForkLayout layout;
  return compute_layout(entries, count, &layout) == TESSEL_OK ? layout.total : 0;
}

int tessel_write_resource_fork_bytes(const TesselResourceEntry* entries, uint64_t count, uint8_t* out,
                                     uint64_t capacity, uint64_t* written) {
  if (written) *written = 0;
  if (!written || !out) return TESSEL_ERROR_INVALID_ARGUMENT;
  ForkLayout L;
  const int rc = compute_layout(entries, count, &L);
  if (rc != TESSEL_OK) return rc;
  if (capacity < L.total) return TESSEL_ERROR_INVALID_ARGUMENT;
  // The writer is bounded by the computed total, not by the larger capacity. Its calls are not
  // tested singly; the end position is compared with the total instead.
  TesselFormatWriter w{out, L.total, 0, 0};
  put_header(&w, L.data_length, L.map_length);
  tessel_format_writer_put_zeros(&w, 240);
  // Data goes out in entry order, not grouped by type. The reference loop below adds up offsets in
  // this same order, so the two must change together.
  for (uint64_t i = 0; i < count; ++i) {
    tessel_format_writer_put_long(&w, static_cast<uint32_t>(entries[i].data_length));
    if (entries[i].data_length) tessel_format_writer_put_bytes(&w, entries[i].data, entries[i].data_length);
  }
  put_header(&w, L.data_length, L.map_length);
  // These three fields and the two offsets after them complete the 28-byte map head begun by the
  // header copy.
  tessel_format_writer_put_long(&w, 0);
  tessel_format_writer_put_word(&w, 0);
  tessel_format_writer_put_word(&w, 0);
  tessel_format_writer_put_word(&w, 28);
  // The names follow the last reference: one type with two resources puts them at 30 + 8 + 24 =
  // 62.
  tessel_format_writer_put_word(&w, static_cast<uint32_t>(30 + 8 * L.type_count + 12 * count));
  tessel_format_writer_put_word(&w, static_cast<uint32_t>(L.type_count - 1));
  // Reference lists are located from the type count word. With two types, the first having 3
  // resources, the lists are at 18 and 18 + 36 = 54.
  uint64_t list_offset = 2 + 8 * L.type_count;
  for (uint64_t t = 0; t < L.type_count; ++t) {
    tessel_format_writer_put_long(&w, L.types[t]);
    tessel_format_writer_put_word(&w, static_cast<uint32_t>(L.counts[t] - 1));
    tessel_format_writer_put_word(&w, static_cast<uint32_t>(list_offset));
    list_offset += 12 * L.counts[t];
  }
  // Passes over all entries once per type, because references must be grouped by type while data
  // and names are not.
  for (uint64_t t = 0; t < L.type_count; ++t) {
    uint64_t data_offset = 0;
    uint64_t name_offset = 0;
    for (uint64_t i = 0; i < count; ++i) {
      const TesselResourceEntry& e = entries[i];
      if (e.type == L.types[t]) {
        if (data_offset > kMaxDataOffset) return TESSEL_ERROR_INVALID_ARGUMENT;
        tessel_format_writer_put_word(&w, static_cast<uint16_t>(e.id));
        // 0xFFFF marks a missing name. The layout's limit on the map keeps real name offsets below
        // it.
        tessel_format_writer_put_word(&w, e.name_length ? static_cast<uint32_t>(name_offset) : 0xFFFF);
        tessel_format_writer_put_byte(&w, e.attributes);
        // The 24-bit offset is split into a byte and a word: 0x012345 becomes 0x01 and 0x2345.
        tessel_format_writer_put_byte(&w, static_cast<uint32_t>(data_offset >> 16));
        tessel_format_writer_put_word(&w, static_cast<uint32_t>(data_offset & 0xFFFF));
        tessel_format_writer_put_long(&w, 0);
      }
      // Entries of other types are counted too, since their data and names lie in between.
      data_offset += e.data_length + 4;
      if (e.name_length) name_offset += e.name_length + 1;
    }
  }
  for (uint64_t i = 0; i < count; ++i) {
    if (!entries[i].name_length) continue;
    tessel_format_writer_put_byte(&w, static_cast<uint32_t>(entries[i].name_length));
    tessel_format_writer_put_bytes(&w, entries[i].name, entries[i].name_length);
  }
  *written = w.position;
  return w.position == L.total ? TESSEL_OK : TESSEL_ERROR_IO;
}

// 310 is 256 bytes before the data, a 4-byte length word and a 50-byte map. The limit keeps the
// map's offset, n + 260, within 32 bits.
uint64_t tessel_single_resource_fork_max_encoded_length(uint64_t n) { return n >= kTwo32 - 260 ? 0 : n + 310; }

int tessel_write_single_resource_fork_bytes(uint32_t type, int16_t id, uint8_t attributes, const uint8_t* data,
                                            uint64_t n, uint8_t* out, uint64_t capacity, uint64_t* written) {
  if (written) *written = 0;
  // The size test comes before n + 310, so that the sum cannot wrap. Null data is refused even
  // when n is 0.
  if (!written || n >= kTwo32 - 260 || !data || !out || capacity < n + 310) return TESSEL_ERROR_INVALID_ARGUMENT;
  TesselFormatWriter w{out, n + 310, 0, 0};
  put_header(&w, n + 4, 50);
  tessel_format_writer_put_zeros(&w, 240);
  tessel_format_writer_put_long(&w, static_cast<uint32_t>(n));
  tessel_format_writer_put_bytes(&w, data, n);
  put_header(&w, n + 4, 50);
  tessel_format_writer_put_long(&w, 0);
  tessel_format_writer_put_word(&w, 0);
  tessel_format_writer_put_word(&w, 0);
  tessel_format_writer_put_word(&w, 28);
  // The name list would start at 50, the end of the map, so it is empty.
  tessel_format_writer_put_word(&w, 50);
  tessel_format_writer_put_word(&w, 0);
  tessel_format_writer_put_long(&w, type);
  tessel_format_writer_put_word(&w, 0);
  // The only reference list follows the 2-byte type count and one 8-byte type entry.
  tessel_format_writer_put_word(&w, 10);
  tessel_format_writer_put_word(&w, static_cast<uint16_t>(id));
  tessel_format_writer_put_word(&w, 0xFFFF);
  tessel_format_writer_put_byte(&w, attributes);
  // The only item starts the data area, so its three-byte offset is 0.
  tessel_format_writer_put_zeros(&w, 3);
  tessel_format_writer_put_long(&w, 0);
  *written = w.position;
  return w.position == n + 310 ? TESSEL_OK : TESSEL_ERROR_IO;
}

// The first match wins, and its data is not copied. A missing resource and a fork under 16 bytes
// give the same result, while a damaged map gives an I/O error.
int tessel_resource_fork_find(const uint8_t* fork, uint64_t size, uint32_t type, int16_t id, TesselResourceData* out) {
  if (out) *out = TesselResourceData{nullptr, 0};
  if (!fork || !out) return TESSEL_ERROR_INVALID_ARGUMENT;
  if (size < 16) return TESSEL_ERROR_UNSUPPORTED_FORMAT;
  ForkView v{};
  if (view_fork(fork, size, false, &v) != TESSEL_OK) return TESSEL_ERROR_IO;
  for (uint64_t t = 0; t < v.type_count; ++t) {
    const uint8_t* te = fork + v.type_list + 2 + 8 * t;
    if (tessel_read_be32_from_bytes(te) != type) continue;
    const uint64_t refs = uint64_t{tessel_read_be16_from_bytes(te + 4)} + 1;
    const uint64_t list_rel = tessel_read_be16_from_bytes(te + 6);
    // The first comparison keeps the subtraction in the second from wrapping.
    if (list_rel > v.type_room || refs * 12 > v.type_room - list_rel) return TESSEL_ERROR_IO;
    for (uint64_t r = 0; r < refs; ++r) {
      const uint64_t ref = v.type_list + list_rel + 12 * r;
      if (tessel_read_be_i16_from_bytes(fork + ref) != id) continue;
      const uint8_t* data = nullptr;
      uint64_t length = 0;
      if (reference_data(v, ref, &data, &length) != TESSEL_OK) return TESSEL_ERROR_IO;
      *out = TesselResourceData{data, length};
      return TESSEL_OK;
    }
  }
  return TESSEL_ERROR_UNSUPPORTED_FORMAT;
}

// photo.raw gives ._photo.raw in the same directory. The callers here release the result with
// tessel_format_free.
char* tessel_appledouble_path_for_path(const char* path) {
  if (!path) return nullptr;
  const char* slash = std::strrchr(path, '/');
  const char* name = slash ? slash + 1 : path;
  const uint64_t name_length = std::strlen(name);
  // Two prefix characters and the terminating zero, which the copy below brings along.
  char* companion_name = static_cast<char*>(tessel_format_alloc(name_length + 3));
  if (!companion_name) return nullptr;
  companion_name[0] = '.';
  companion_name[1] = '_';
  std::memcpy(companion_name + 2, name, name_length + 1);
  char* result = nullptr;
  if (slash) {
    char* dir = tessel_directory_path_for_path(path);
    if (dir) result = tessel_join_directory_name(dir, companion_name);
    tessel_format_free(dir);
  } else {
    result = companion_name;
    // The block now belongs to result; clearing the pointer keeps the release below from freeing
    // it.
    companion_name = nullptr;
  }
  tessel_format_free(companion_name);
  return result;
}

int tessel_read_internal_resource_fork(const char* path, TesselByteBuffer* out) {
  if (out) *out = TesselByteBuffer{nullptr, 0};
  if (!path || !out) return TESSEL_ERROR_INVALID_ARGUMENT;
  char* companion = tessel_appledouble_path_for_path(path);
  if (!companion) return TESSEL_ERROR_ALLOCATION_FAILED;
  TesselByteBuffer file{nullptr, 0};
  int rc = tessel_read_file_bytes(companion, &file);
  tessel_format_free(companion);
  if (rc != TESSEL_OK) return rc;
  const uint8_t* b = file.data;
  // Stands when the signature differs or no entry has id 2, the resource fork.
  rc = TESSEL_ERROR_UNSUPPORTED_FORMAT;
  if (file.size >= 26 && tessel_read_be32_from_bytes(b) == 0x00051607) {
    const uint64_t entries = tessel_read_be16_from_bytes(b + 24);
    if (!tessel_range_is_inside(26, entries * 12, file.size)) {
      rc = TESSEL_ERROR_IO;
    } else {
      for (uint64_t i = 0; i < entries; ++i) {
        const uint8_t* e = b + 26 + 12 * i;
        if (tessel_read_be32_from_bytes(e) != 2) continue;
        const uint64_t offset = tessel_read_be32_from_bytes(e + 4);
        const uint64_t length = tessel_read_be32_from_bytes(e + 8);
        // An entry of length 0 is treated as damage, so success implies at least one byte.
        if (length == 0 || !tessel_range_is_inside(offset, length, file.size)) {
          rc = TESSEL_ERROR_IO;
          break;
        }
        // The fork gets its own block, which the caller frees; the rest of the companion file is
        // dropped.
        auto* copy = static_cast<uint8_t*>(tessel_format_alloc(length));
        if (!copy) {
          rc = TESSEL_ERROR_ALLOCATION_FAILED;
          break;
        }
        std::memcpy(copy, b + offset, length);
        *out = TesselByteBuffer{copy, length};
        rc = TESSEL_OK;
        break;
      }
    }
  }
  tessel_format_free(file.data);
  return rc;
}

int tessel_write_appledouble_resource_fork_for_file(const char* path, const uint8_t* fork, uint64_t n) {
  if (!path || !fork || n < 1 || n > 0xFFFFFFFFu) return TESSEL_ERROR_INVALID_ARGUMENT;
  char* companion = tessel_appledouble_path_for_path(path);
  if (!companion) return TESSEL_ERROR_ALLOCATION_FAILED;
  // 26 bytes of header and one 12-byte entry come before the fork, hence its offset of 38.
  auto* block = static_cast<uint8_t*>(tessel_format_alloc(38 + n));
  if (!block) {
    tessel_format_free(companion);
    return TESSEL_ERROR_ALLOCATION_FAILED;
  }
  TesselFormatWriter w{block, 38 + n, 0, 0};
  tessel_format_writer_put_long(&w, 0x00051607);
  tessel_format_writer_put_long(&w, 0x00020000);
  tessel_format_writer_put_zeros(&w, 16);
  tessel_format_writer_put_word(&w, 1);
  tessel_format_writer_put_long(&w, 2);
  tessel_format_writer_put_long(&w, 38);
  tessel_format_writer_put_long(&w, static_cast<uint32_t>(n));
  tessel_format_writer_put_bytes(&w, fork, n);
  // Other entries that an existing companion file may hold are neither read nor carried over.
  const int rc = tessel_write_file_bytes(companion, block, w.position);
  tessel_format_free(block);
  tessel_format_free(companion);
  return rc;
}

int tessel_write_internal_resource_fork(const char* path, const uint8_t* fork, uint64_t n) {
  if (!path || !fork || n == 0) return TESSEL_ERROR_INVALID_ARGUMENT;
  // No named forks here: the companion file is the fork.
  return tessel_write_appledouble_resource_fork_for_file(path, fork, n);
}

int tessel_write_resource_fork_for_file(const char* path, const uint8_t* fork, uint64_t n) {
  return tessel_write_internal_resource_fork(path, fork, n);
}

// ---- miscellaneous resources

int tessel_image_document_read_misc_resources_from_resource_fork(TesselImageDocument* d, const uint8_t* fork,
                                                                 uint64_t size) {
  if (!d || !fork || size < 16) return TESSEL_ERROR_INVALID_ARGUMENT;
  ForkView v{};
  if (view_fork(fork, size, false, &v) != TESSEL_OK) return TESSEL_ERROR_IO;
  // Remembered so that a failure can take back what this call added and leave the earlier
  // resources in place.
  const uint64_t before = d->misc_resource_count;
  for (uint64_t t = 0; t < v.type_count; ++t) {
    const uint8_t* te = fork + v.type_list + 2 + 8 * t;
    if (tessel_read_be32_from_bytes(te) != kStrType) continue;
    const uint64_t refs = uint64_t{tessel_read_be16_from_bytes(te + 4)} + 1;
    const uint64_t list_rel = tessel_read_be16_from_bytes(te + 6);
    // Nothing has been added yet at this point, because only one list is ever processed, so there
    // is nothing to take back.
    if (!tessel_range_is_inside(list_rel, refs * 12, v.type_room)) return TESSEL_ERROR_IO;
    for (uint64_t r = 0; r < refs; ++r) {
      const uint64_t ref = v.type_list + list_rel + 12 * r;
      const uint8_t* data = nullptr;
      uint64_t length = 0;
      int rc = tessel_range_is_inside(ref, 12, size) ? reference_data(v, ref, &data, &length) : TESSEL_ERROR_IO;
      if (rc == TESSEL_OK)
        rc = tessel_image_document_add_misc_resource(
            d, kStrType, static_cast<int16_t>(tessel_read_be_i16_from_bytes(fork + ref)), data, length);
      if (rc != TESSEL_OK) {
        drop_misc_from(d, before);
        return rc;
      }
    }
    // Later entries of the same type are not looked at. A fork without this type succeeds and adds
    // nothing.
    break;
  }
  return TESSEL_OK;
}

uint64_t tessel_image_document_resource_fork_with_misc_resources_byte_count(const TesselImageDocument* d,
                                                                            const uint8_t* fork, uint64_t size) {
  TesselResourceEntry* list = nullptr;
  uint64_t n = 0;
  // A successful merge with a null list means there are no resources, which also counts as 0
  // bytes.
  if (merged_entries(d, fork, size, &list, &n) != TESSEL_OK || !list) return 0;
  const uint64_t total = tessel_resource_fork_max_encoded_length(list, n);
  tessel_format_free(list);
  return total;
}

int tessel_image_document_write_resource_fork_with_misc_resources_bytes(const TesselImageDocument* d,
                                                                        const uint8_t* fork, uint64_t size,
                                                                        uint8_t* out, uint64_t capacity,
                                                                        uint64_t* written) {
  if (!written) return TESSEL_ERROR_INVALID_ARGUMENT;
  *written = 0;
  TesselResourceEntry* list = nullptr;
  uint64_t n = 0;
  const int rc = merged_entries(d, fork, size, &list, &n);
  if (rc != TESSEL_OK) return rc;
  // An empty merge is refused, since a fork needs at least one resource.
  if (!out || !list) {
    tessel_format_free(list);
    return TESSEL_ERROR_INVALID_ARGUMENT;
  }
  // out must not overlap fork: the entries still point into it while the output is being written.
  const int result = tessel_write_resource_fork_bytes(list, n, out, capacity, written);
  tessel_format_free(list);
  return result;
}

uint64_t tessel_image_document_misc_resources_byte_count(const TesselImageDocument* d) {
  // Without a fork the merge yields the document's resources alone.
  return tessel_image_document_resource_fork_with_misc_resources_byte_count(d, nullptr, 0);
}

int tessel_image_document_write_misc_resources_resource_fork_bytes(const TesselImageDocument* d, uint8_t* out,
                                                                   uint64_t capacity, uint64_t* written) {
  return tessel_image_document_write_resource_fork_with_misc_resources_bytes(d, nullptr, 0, out, capacity, written);
}
