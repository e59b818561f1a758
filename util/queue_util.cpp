/*
 * Asks the current main queue whether to call a block in place or post it.
 */
#include "util/queue_util.h"

#include "util/main_queue.h"

void KBQueueUtil::kb_mt(std::function<void()> block) {
  auto q = kb::MainQueue::current();
  if (q->isMainThread())
    block();
  else
    q->post(std::move(block));
}
