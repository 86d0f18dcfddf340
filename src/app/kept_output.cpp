/*
 * Appends texts to one spill buffer and hands them back once; the first failed append empties it
 * for good.
 */
#include "app/kept_output.h"

void KeptOutput::keep(std::string_view text) {
  if (failure_) return;
  if (Status kept = texts_.append(text); !kept) {
    failure_ = kept.error();
    texts_.clear();
  }
}

Status KeptOutput::replay(const LineSink& out) {
  Status replayed = texts_.visit(0, texts_.size(), out);
  texts_.clear();
  return replayed;
}
