/* Plain C functions that the FFI tests reach through libffi, and native callers that call
 * the system's closures the way SDL and other C libraries do. Everything here is built by
 * the C compiler with the platform's calling convention, so a wrong argument layout or
 * result type on the system's side shows up as a wrong value here. */

#include <pthread.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

/* ---- Raw stack slots ----------------------------------------------------------------------
 * Each argument slot is 4 bytes on this target. These functions store the slots they were
 * given, so a test sees exactly how a value was widened (sign or zero extension), how many
 * slots it took and where the next argument landed. */

uint32_t nf_slots[3];

void nf_two_slots(uint32_t s0, uint32_t s1) {
  nf_slots[0] = s0;
  nf_slots[1] = s1;
  nf_slots[2] = 0;
}

void nf_three_slots(uint32_t s0, uint32_t s1, uint32_t s2) {
  nf_slots[0] = s0;
  nf_slots[1] = s1;
  nf_slots[2] = s2;
}

/* Nine decimal digits, one per argument, first argument highest: the order in which a call
 * with more arguments than usual passed them. */
uint32_t nf_nine_digits(uint32_t d1, uint32_t d2, uint32_t d3, uint32_t d4, uint32_t d5, uint32_t d6, uint32_t d7,
                        uint32_t d8, uint32_t d9) {
  const uint32_t d[9] = {d1, d2, d3, d4, d5, d6, d7, d8, d9};
  uint32_t n = 0;
  for (int i = 0; i < 9; ++i) n = n * 10 + d[i];
  return n;
}

/* ---- One function per basic kind, taking and returning it ---------------------------------
 * Integers come back with every bit inverted, reals negated and the boolean negated, so that
 * the result differs from the argument in every byte that matters. */

int8_t nf_not_i8(int8_t v) { return (int8_t)~v; }
int16_t nf_not_i16(int16_t v) { return (int16_t)~v; }
int32_t nf_not_i32(int32_t v) { return ~v; }
int64_t nf_not_i64(int64_t v) { return ~v; }
uint8_t nf_not_u8(uint8_t v) { return (uint8_t)~v; }
uint16_t nf_not_u16(uint16_t v) { return (uint16_t)~v; }
uint32_t nf_not_u32(uint32_t v) { return ~v; }
uint64_t nf_not_u64(uint64_t v) { return ~v; }
float nf_neg_f32(float v) { return -v; }
double nf_neg_f64(double v) { return -v; }
unsigned char nf_not_bool(unsigned char v) { return (unsigned char)!v; }

/* ---- Calls the tests count ---------------------------------------------------------------- */

int32_t nf_mark_count;

void nf_mark(void) { ++nf_mark_count; }

int32_t nf_answer(void) {
  ++nf_mark_count;
  return 4242;
}

void* nf_null(void) { return NULL; }

int32_t nf_triple_i32(int32_t v) { return 3 * v; }

/* ---- Pointers ----------------------------------------------------------------------------- */

void* nf_identity(void* p) { return p; }

int32_t nf_sum_i32(const int32_t* p, int32_t n) {
  int32_t sum = 0;
  for (int32_t i = 0; i < n; ++i) sum += p[i];
  return sum;
}

/* Calls a function given as an address. */
int32_t nf_apply_i32(int32_t (*f)(int32_t), int32_t v) { return f(v); }

/* ---- Structures by value ------------------------------------------------------------------ */

struct nf_s6 {
  uint8_t b[6];
};

struct nf_s12 {
  int32_t a, b, c;
};

size_t nf_s6_size(void) { return sizeof(struct nf_s6); }
size_t nf_s12_size(void) { return sizeof(struct nf_s12); }

/* Sum of byte i times (i + 1): every byte and its place count. */
static int32_t weighted(const unsigned char* p, size_t n) {
  int32_t sum = 0;
  for (size_t i = 0; i < n; ++i) sum += (int32_t)(i + 1) * p[i];
  return sum;
}

int32_t nf_checksum6(struct nf_s6 s) { return weighted(s.b, sizeof s.b); }

int32_t nf_checksum12(struct nf_s12 s) { return weighted((const unsigned char*)&s, sizeof s); }

/* The argument that follows a structure: it lands where the structure's slots end. */
int32_t nf_tail_after6(struct nf_s6 s, int32_t tail) {
  (void)s;
  return tail;
}

int32_t nf_tail_after12(struct nf_s12 s, int32_t tail) {
  (void)s;
  return tail;
}

/* ---- Extended reals ----------------------------------------------------------------------- */

long double nf_ld_diff(long double a, long double b) { return a - b; }

/* 1 when a is exactly 1 + 2^-60 and b exactly -3: true only with the full 64-bit mantissa. */
int32_t nf_ld_check(long double a, long double b) { return a - 1.0L == 0x1p-60L && b == -3.0L; }

/* ---- Variadic list consumers ------------------------------------------------------------- */

/* Sums `count` ints read from `ap`. */
int32_t nf_va_sum_ints(int32_t count, va_list ap) {
  int32_t sum = 0;
  for (int32_t i = 0; i < count; ++i) sum += va_arg(ap, int);
  return sum;
}

/* ---- Native callers of closures ----------------------------------------------------------- */

typedef void (*nf_audio_fn)(void* user, uint8_t* stream, int len);

/* One audio-callback call, as SDL makes it. */
void nf_call_audio(nf_audio_fn f, void* user, uint8_t* stream, int len) { f(user, stream, len); }

struct nf_thread_job {
  nf_audio_fn f;
  void* user;
  int calls;
  pthread_barrier_t* start;
  uint8_t stream[16];
};

static void* run_job(void* arg) {
  struct nf_thread_job* job = arg;
  if (job->start) pthread_barrier_wait(job->start);
  for (int i = 0; i < job->calls; ++i) job->f(job->user, job->stream, i);
  return NULL;
}

/* A thread that the runtime never saw calls f `calls` times with len 0, 1, ...; answers 0
 * once it has been joined. */
int nf_call_from_thread(nf_audio_fn f, void* user, int calls) {
  struct nf_thread_job job = {f, user, calls, NULL, {0}};
  pthread_t thread;
  if (pthread_create(&thread, NULL, run_job, &job) != 0) return -1;
  return pthread_join(thread, NULL);
}

struct nf_probe_job {
  nf_audio_fn f;
  int (*probe)(void);
  int answer;
};

static void* run_probe_job(void* arg) {
  struct nf_probe_job* job = arg;
  uint8_t stream[4] = {0};
  job->f(NULL, stream, 1);
  job->answer = job->probe();
  return NULL;
}

/* A thread that the runtime never saw calls f once, then asks `probe` (plain native code);
 * answers the probe's answer once the thread has been joined, or -1. */
int nf_probe_after_call_from_thread(nf_audio_fn f, int (*probe)(void)) {
  struct nf_probe_job job = {f, probe, -1};
  pthread_t thread;
  if (pthread_create(&thread, NULL, run_probe_job, &job) != 0) return -1;
  if (pthread_join(thread, NULL) != 0) return -1;
  return job.answer;
}

/* `threads` threads (at most 8) start together and each calls f `calls` times. */
int nf_call_from_threads(nf_audio_fn f, void* user, int threads, int calls) {
  struct nf_thread_job jobs[8];
  pthread_t ids[8];
  pthread_barrier_t start;
  if (threads < 1 || threads > 8) return -1;
  pthread_barrier_init(&start, NULL, (unsigned)threads);
  int failed = 0;
  for (int t = 0; t < threads; ++t) {
    struct nf_thread_job job = {f, user, calls, &start, {0}};
    jobs[t] = job;
    if (pthread_create(&ids[t], NULL, run_job, &jobs[t]) != 0) return -1;
  }
  for (int t = 0; t < threads; ++t) failed |= pthread_join(ids[t], NULL);
  pthread_barrier_destroy(&start);
  return failed;
}

void nf_call_void(void (*f)(void)) { f(); }

int8_t nf_call_i8(int8_t (*f)(void)) { return f(); }
int32_t nf_call_i32(int32_t (*f)(int32_t), int32_t v) { return f(v); }
int64_t nf_call_i64(int64_t (*f)(void)) { return f(); }
double nf_call_f64(double (*f)(void)) { return f(); }
signed char nf_call_bool(signed char (*f)(int32_t), int32_t v) { return f(v); }
void* nf_call_ptr(void* (*f)(void)) { return f(); }

/* Calls f and answers the whole 32-bit result register, as a caller compiled without the
 * callee's prototype reads it: a result narrower than 32 bits must arrive extended by its
 * own signedness. */
uint32_t nf_call_result_register(uint32_t (*f)(void)) { return f(); }

/* A structure of bytes 1 to 6 by value, then `tail`. */
int32_t nf_call_s6(int32_t (*f)(struct nf_s6, int32_t), int32_t tail) {
  struct nf_s6 s = {{1, 2, 3, 4, 5, 6}};
  return f(s, tail);
}

/* Arguments of 8 and 4 bytes mixed: (double, int64, char, short, signed char, bool, int). */
void nf_call_mixed(void (*f)(double, int64_t, char, short, signed char, unsigned char, int32_t), double d, int64_t l,
                   char c, short s, signed char b, unsigned char flag, int32_t tail) {
  f(d, l, c, s, b, flag, tail);
}

/* Calls f as a variadic function: two fixed arguments, then 11, 2.5 and -3. */
int nf_call_variadic(int (*f)(int, void*, ...), int a, void* p) { return f(a, p, 11, 2.5, -3); }
