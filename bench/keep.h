#pragma once
// Keeps a value in a register the optimiser cannot see through. (Google Benchmark's own
// DoNotOptimize uses a "+m,r" constraint that GCC miscompiles on i386 for pointers.)

template <class T>
inline void keep(T& value) {
  asm volatile("" : "+r"(value) : : "memory");
}
