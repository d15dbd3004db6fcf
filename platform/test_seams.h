// Test seams: the one form in which every layer lets tests change or watch
// what a real run decides alone (a fault plan, a fake clock, a loop variant,
// a counter).
#pragma once

// Each layer gathers its seams in one struct whose initial values are the
// shipped program's behaviour, reached through TestSeams<Struct>().
//
// Only the test builds of the libraries (compiled with ORVALIS_TEST_SEAMS,
// linked by the tests, the fuzz targets and the benchmark alone) hold a
// struct that tests may change: the one instance of each, defined in its
// layer's test build (ORVALIS_TEST_SEAMS_INSTANCE, or an object that an
// inline specialisation beside the struct returns), so that a program that
// uses a seam and links a shipped build does not link. In the shipped build
// TestSeams() gives the initial values, and nothing can change them: as
// constants, so that the branches they select fold away, unless a
// specialisation beside the struct reads them from a read-only object of its
// layer (the engine's, engine_seams.h).
#if defined(ORVALIS_TEST_SEAMS)

template <typename Seams>
Seams& TestSeams();

#define ORVALIS_TEST_SEAMS_INSTANCE(Seams) \
  template <>                              \
  Seams& TestSeams<Seams>() {              \
    static Seams seams;                    \
    return seams;                          \
  }

// Counts one event in a counter of the seams.
template <typename Seams, typename Count>
void CountTestSeam(Count Seams::*counter) {
  ++(TestSeams<Seams>().*counter);
}

#else

template <typename Seams>
constexpr Seams TestSeams() {
  return Seams{};
}

template <typename Seams, typename Count>
constexpr void CountTestSeam(Count Seams::*) {}

#endif
