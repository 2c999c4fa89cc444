#pragma once
// The fuzzers' deterministic source of choices.

#include <cstddef>
#include <cstdint>

namespace cadenza::fuzz {

// splitmix64. The seed is mixed before it becomes the state, so that nearby seeds start
// far apart on the generator's cycle instead of a few steps from each other.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(mix(seed ^ 0xD1B54A32D192ED03ull)) {}
  uint64_t next() { return mix(state_ += 0x9E3779B97F4A7C15ull); }
  std::size_t below(std::size_t n) { return n == 0 ? 0 : std::size_t(next() % n); }
  bool one_in(std::size_t n) { return below(n) == 0; }

 private:
  static uint64_t mix(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  uint64_t state_;
};

}  // namespace cadenza::fuzz
