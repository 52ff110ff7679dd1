// Preloaded into a program under test (LD_PRELOAD) to stand for a machine
// whose memory runs out: every operator new of at least TF_FAIL_NEW_FROM
// bytes throws std::bad_alloc; smaller blocks, and every block without the
// variable, are served as usual.
#include <cstdlib>
#include <new>

namespace {

std::size_t FailFrom() {
  static const std::size_t from = [] {
    const char* text = std::getenv("TF_FAIL_NEW_FROM");
    return text != nullptr ? static_cast<std::size_t>(std::strtoull(text, nullptr, 10)) : 0;
  }();
  return from;
}

}  // namespace

void* operator new(std::size_t size) {
  if (FailFrom() != 0 && size >= FailFrom()) throw std::bad_alloc();
  if (void* block = std::malloc(size != 0 ? size : 1)) return block;
  throw std::bad_alloc();
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
