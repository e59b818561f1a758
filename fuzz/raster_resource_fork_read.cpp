// Fuzz target: resource-fork bytes from anywhere. Finding a resource, taking
// the "STR " resources into a document and merging the fork with them never
// read outside the bytes; a merged fork must parse again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "raster/document/image_document.h"
#include "raster/formats/resource_fork.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TesselResourceData found{};
  (void)tessel_resource_fork_find(data, size, tessel_four_cc('S', 'T', 'R', ' '), 0, &found);
  (void)tessel_resource_fork_find(data, size, tessel_four_cc('P', 'I', 'C', 'T'), 128, &found);
  TesselImageDocument* doc = nullptr;
  if (tessel_image_document_create(1, 1, 8, 1, 1, &doc) != TESSEL_OK) return 0;
  const uint8_t note[] = {'n', 'o', 't', 'e'};
  tessel_image_document_add_misc_resource(doc, tessel_four_cc('S', 'T', 'R', ' '), 5, note, sizeof note);
  const uint64_t before = doc->misc_resource_count;
  const int rc = tessel_image_document_read_misc_resources_from_resource_fork(doc, data, size);
  if (rc != TESSEL_OK && doc->misc_resource_count != before) __builtin_trap();
  const uint64_t cap = tessel_image_document_resource_fork_with_misc_resources_byte_count(doc, data, size);
  if (cap) {
    std::vector<uint8_t> merged(cap);
    uint64_t n = 0;
    if (tessel_image_document_write_resource_fork_with_misc_resources_bytes(doc, data, size, merged.data(), cap, &n) !=
            TESSEL_OK ||
        n != cap)
      __builtin_trap();
    if (tessel_resource_fork_find(merged.data(), n, tessel_four_cc('S', 'T', 'R', ' '), 5, &found) != TESSEL_OK)
      __builtin_trap();
  }
  tessel_image_document_free(doc);
  return 0;
}
