// File bytes handed to the document reader, and the same bytes as a hand-off
// record: a clear error or a result, never a crash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/document/read_dispatch.h"
#include "app/handoff_payload.h"
#include "util/json_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  norvdoc::NoPhotoModelPort photo;
  auto r = norvdoc::read_document_bytes(bytes, "/fuzz/input.bin", "public.data", photo);
  (void)r.ok();
  if (auto info = kb::parse_json(bytes)) (void)norv_handoff_payload_from_user_info(*info, "t");
  (void)norv_inflate_raw(bytes, 1u << 20);
  return 0;
}
