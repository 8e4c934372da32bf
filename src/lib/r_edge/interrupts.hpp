// The user's interrupt, on our terms. While a routine runs, R's interrupts
// are suspended: a signal then only marks the interrupt pending, so no R call
// inside our frames can jump out for it, and the library takes it at its own
// polling points (or after building its value) as the "interrupted" failure.
#pragma once

#include "r_edge/r_api.hpp"
#include "vellumkite/interrupt.hpp"
#include "vellumkite/result.hpp"

namespace vellumkite::r {

/// Suspends R's interrupts for the life of the object and restores the state
/// found before it, without acting on a pending interrupt: one still
/// pending then is R's to take after the routine has returned. Restoring
/// never jumps, so the frame may run it on every path, also just before it
/// resumes an R error.
class InterruptSuspension {
 public:
  InterruptSuspension();
  ~InterruptSuspension() { restore(); }
  InterruptSuspension(const InterruptSuspension&) = delete;
  InterruptSuspension& operator=(const InterruptSuspension&) = delete;
  void restore();

 private:
  Rboolean previous_;
  bool restored_ = false;
};

/// Takes an interrupt that arrived while interrupts were suspended: true
/// (and no longer pending) when there was one.
bool take_pending_interrupt();

/// "interrupted" when the user has interrupted, taking the interrupt.
Status poll_interrupt();
/// The callback form handed to the R-independent decoders.
InterruptPoll r_interrupt_poll();

}  // namespace vellumkite::r
