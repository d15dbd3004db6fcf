// The engine state as a test sees it, field by field from the engine's lists.
#include "tests/support/engine_view.h"

// Now and Differences expand the same engine lists, so a variable added there is both captured and
// compared; the busy flag stands outside them and is added by hand.
TEngineView TEngineView::Now() {
  TEngineView view;
// The leading :: reaches the engine's global; the bare name would mean the view's own field.
#define ENGINE_VIEW_TAKE(type, name, initial) view.name = engine_view::TKept<type>::Take(::name);
  ENGINE_FILES(ENGINE_VIEW_TAKE)
  ENGINE_ENTRY_STATE(ENGINE_VIEW_TAKE)
#undef ENGINE_VIEW_TAKE
  view.EngineBusy = ::EngineBusy;
  return view;
}

std::string TEngineView::Differences(const TEngineView& other) const {
  std::string names;
  auto note = [&names](bool same, const char* name) {
    if (same) return;
    if (!names.empty()) names += ", ";
    names += name;
  };
#define ENGINE_VIEW_COMPARE(type, name, initial) note(name == other.name, #name);
  ENGINE_FILES(ENGINE_VIEW_COMPARE)
  ENGINE_ENTRY_STATE(ENGINE_VIEW_COMPARE)
  ENGINE_VIEW_COMPARE(bool, EngineBusy, )
#undef ENGINE_VIEW_COMPARE
  return names;
}
