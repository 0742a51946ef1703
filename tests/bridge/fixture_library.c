/* A shared library for the tests of library imports: one function per passing rule. */
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

int32_t fx_add(int32_t a, int32_t b) { return a + b; }

/* Integers, a double and an 8-bit value mixed, so register slots and widths matter. */
double fx_mix(int8_t a, double b, int16_t c, int64_t d, float e, uint8_t f) {
  return a + b + c + (double)d + e + f;
}

long double fx_half(long double x) { return x / 2; }

int32_t fx_length(const char* text) { return text == 0 ? -1 : (int32_t)strlen(text); }

/* Reads and changes a var integer and a var text (the address of a text pointer). */
void fx_bump(int32_t* n, const char** text) {
  *n += 1;
  *text = "changed";
}

/* An open array of integers: doubles every element in place, returns the sum of the old ones. */
int32_t fx_sum_and_double(int32_t* items, int32_t high) {
  int32_t sum = 0;
  for (int32_t i = 0; i <= high; ++i) {
    sum += items[i];
    items[i] *= 2;
  }
  return sum;
}

/* The variable-argument record of an array of const (16 bytes on 64-bit). */
typedef struct {
  uint32_t kind;
  uint32_t reserved;
  union {
    int32_t integer;
    long double* extended;
    const char* text;
    int64_t* int64;
    char ch;
  } value;
} var_rec;

/* Describes every element: kind and value, separated by blanks, into a static buffer. */
static char description[256];
const char* fx_describe(const var_rec* items, int32_t high) {
  char* out = description;
  out[0] = 0;
  for (int32_t i = 0; i <= high; ++i) {
    switch (items[i].kind) {
      case 0: out += sprintf(out, "0:%d ", items[i].value.integer); break;
      case 2: out += sprintf(out, "2:%c ", items[i].value.ch); break;
      case 3: out += sprintf(out, "3:%.2Lf ", *items[i].value.extended); break;
      case 11: out += sprintf(out, "11:%s ", items[i].value.text); break;
      case 16: out += sprintf(out, "16:%lld ", (long long)*items[i].value.int64); break;
      default: out += sprintf(out, "%u ", items[i].kind); break;
    }
  }
  return description;
}

/* A text result through the hidden last argument. */
void fx_greeting(const char* name, const char** result) {
  static char buffer[64];
  snprintf(buffer, sizeof buffer, "hello %s", name);
  *result = buffer;
}

/* safecall: a negative status is an error, the result comes through the hidden argument. */
int32_t fx_checked(int32_t value, int32_t* result) {
  if (value < 0) return (int32_t)0x80004005u;
  *result = value * 10;
  return 0;
}

/* A record passed by address: two 32-bit fields back to back. */
typedef struct {
  int32_t x;
  int32_t y;
} point;
int32_t fx_point_sum(const point* p) { return p->x + p->y; }

int32_t fx_fail_with(int32_t code) {
  errno = code;
  return -1;
}

static int32_t calls = 0;
int32_t fx_count_calls(void) { return ++calls; }
