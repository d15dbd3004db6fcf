// A test's view of the engine state, made from the engine's own lists: every
// variable of one extraction and the busy flag, so that no comparison leaves one out.
#pragma once

#include <array>
#include <string>

#include "engine/engine_state.h"

namespace engine_view {

// What a view keeps of one variable: a file whether it is open, an array its
// bytes, anything else its value.
template <class T>
struct TKept {
  using Type = T;
  static Type Take(const T& v) { return v; }
};
template <>
struct TKept<Platform::File> {
  using Type = bool;
  static Type Take(const Platform::File& f) { return f.IsOpen(); }
};
template <class T, size_t N>
struct TKept<T[N]> {
  using Type = std::array<T, N>;
  static Type Take(const T (&v)[N]) {
    Type kept;
    for (size_t i = 0; i < N; ++i) kept[i] = v[i];
    return kept;
  }
};

}  // namespace engine_view

// The state a running extraction must find again after a nested call.
struct TEngineView {
#define ENGINE_VIEW_FIELD(type, name, initial) engine_view::TKept<type>::Type name;
  ENGINE_FILES(ENGINE_VIEW_FIELD)
  ENGINE_ENTRY_STATE(ENGINE_VIEW_FIELD)
#undef ENGINE_VIEW_FIELD
  bool EngineBusy;

  static TEngineView Now();
  // The names of the variables whose values differ, comma-separated; empty
  // when the views are the same.
  std::string Differences(const TEngineView& other) const;
};
