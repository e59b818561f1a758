/*
 * Runs a function on a thread with a chosen stack size, and swaps the process-wide numeric locale
 * for an object's life.
 */
#include "tests/support/process_env.h"

#include <pthread.h>

#include <clocale>

namespace tavelle::test {

namespace {

void* run_small_stack_thread(void* arg) {
  (*static_cast<const std::function<void()>*>(arg))();
  return nullptr;
}

}  // namespace

bool run_on_small_stack(std::size_t stack_bytes, const std::function<void()>& fn) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  const bool sized = pthread_attr_setstacksize(&attr, stack_bytes) == 0;
  pthread_t thread;
  const bool started = sized && pthread_create(&thread, &attr, run_small_stack_thread,
                                               const_cast<std::function<void()>*>(&fn)) == 0;
  pthread_attr_destroy(&attr);
  if (!started) return false;
  // Waiting here keeps `fn` alive for as long as the thread uses it.
  pthread_join(thread, nullptr);
  return true;
}

DecimalCommaLocale::DecimalCommaLocale() {
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // Copied, because a later setlocale call may overwrite the returned string.
  saved_ = old ? old : "C";
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
    if (std::setlocale(LC_NUMERIC, name) != nullptr) {
      active_ = std::localeconv()->decimal_point[0] == ',';
      if (active_) return;
    }
  }
  // Undoes a locale that was set but turned out to have no decimal comma.
  std::setlocale(LC_NUMERIC, saved_.c_str());
}

DecimalCommaLocale::~DecimalCommaLocale() { std::setlocale(LC_NUMERIC, saved_.c_str()); }

}  // namespace tavelle::test
