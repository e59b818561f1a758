#pragma once
// Test helpers that change the process environment for a while: the numeric
// locale, and a thread with a small stack.
#include <cstddef>
#include <functional>
#include <string>

namespace tavelle::test {

// Runs `fn` on a thread whose stack holds only `stack_bytes`, and waits for
// it: a walk that recurses once per level of a deep tree overflows it (and
// crashes the test) long before the tree is big enough to be slow to build.
// False when the thread could not be started.
bool run_on_small_stack(std::size_t stack_bytes, const std::function<void()>& fn);

// Switches LC_NUMERIC to a locale with a decimal comma (de_DE.UTF-8, else
// fr_FR.UTF-8) for the object's life, as the application does when the user's
// language has one; active() is false when the machine has neither (tests
// then skip: scripts/deps generates de_DE.UTF-8).
class DecimalCommaLocale {
 public:
  DecimalCommaLocale();
  ~DecimalCommaLocale();
  DecimalCommaLocale(const DecimalCommaLocale&) = delete;
  DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;
  bool active() const { return active_; }

 private:
  std::string saved_;
  bool active_ = false;
};

}  // namespace tavelle::test
