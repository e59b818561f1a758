#pragma once
// Hands work to the main thread.
#include <functional>

class KBQueueUtil {
 public:
  // On the main thread: runs block before returning. Elsewhere: posts it to
  // the main queue and returns at once.
  static void kb_mt(std::function<void()> block);
};
