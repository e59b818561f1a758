/*
 * Tells a missing key, which leaves control on, from a value unreadable as a bool, which turns it
 * off.
 */
#include "mcp/external_control.h"

namespace mcp {

bool externalControlEnabled(const kb::Defaults& defaults) {
  if (!defaults.contains(kExternalControlKey)) return true;
  return defaults.boolValue(kExternalControlKey).value_or(false);
}

bool externalControlEnabled() { return externalControlEnabled(*kb::Defaults::standard()); }

}  // namespace mcp
