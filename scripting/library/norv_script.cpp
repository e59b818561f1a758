#include "scripting/library/norv_script.h"

#include <algorithm>
#include <memory>
#include <string_view>

#include <unicode/coll.h>

namespace scripting {

void sortScriptsByFileName(std::vector<NorvScript>& scripts) {
  UErrorCode status = U_ZERO_ERROR;
  // Under the C locale ICU picks en_US_POSIX, which orders by code point
  // (every capital before every small letter): the root order is what
  // users expect there.
  icu::Locale locale = icu::Locale::getDefault();
  if (std::string_view(locale.getName()) == "en_US_POSIX") locale = icu::Locale::getRoot();
  std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(locale, status));
  if (U_FAILURE(status) || !collator) {
    std::stable_sort(scripts.begin(), scripts.end(), [](const NorvScript& a, const NorvScript& b) {
      return a.url.filename().string() < b.url.filename().string();
    });
    return;
  }
  collator->setStrength(icu::Collator::SECONDARY);
  collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
  std::stable_sort(scripts.begin(), scripts.end(), [&](const NorvScript& a, const NorvScript& b) {
    UErrorCode err = U_ZERO_ERROR;
    const std::string na = a.url.filename().string(), nb = b.url.filename().string();
    return collator->compareUTF8(na, nb, err) == UCOL_LESS;
  });
}

std::string scriptRunOutputText(const engine::NorvScriptResult& result) {
  // Appended piece by piece: GCC 12 warns falsely on `const char* + string`.
  std::string text = result.output;
  const bool has_output = !text.empty();
  if (result.error && !result.error->empty()) {
    if (has_output) text.push_back('\n');
    text.append("\u274c ").append(*result.error);
  } else if (result.ok) {
    if (has_output) text.push_back('\n');
    text.append(kScriptDoneText);
  }
  if (!text.empty()) return text;
  return result.ok ? kScriptDoneText : kScriptFailedText;
}

}  // namespace scripting
