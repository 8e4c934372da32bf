#include "r_edge/interrupts.hpp"

// R's interrupt state lives in the header that also serves graphics devices.
#include <R_ext/GraphicsEngine.h>

namespace vellumkite::r {

InterruptSuspension::InterruptSuspension() : previous_(R_interrupts_suspended) {
  R_interrupts_suspended = TRUE;
}

void InterruptSuspension::restore() {
  if (restored_) return;
  restored_ = true;
  R_interrupts_suspended = previous_;
}

bool take_pending_interrupt() {
  if (R_interrupts_pending == 0) return false;
  R_interrupts_pending = 0;
  return true;
}

Status poll_interrupt() {
  // A signal that came while interrupts were suspended is only pending.
  if (take_pending_interrupt()) return Failure::interrupted();
  // Let R process its events too (a GUI's interrupt arrives that way), with
  // interrupts allowed for that moment only. R_ToplevelExec returns FALSE
  // when R unwound out of the check: a pending interrupt (or an error raised
  // while checking); the jump ends inside it, never in our frames.
  Rboolean suspended = R_interrupts_suspended;
  R_interrupts_suspended = FALSE;
  Rboolean completed = R_ToplevelExec([](void*) { R_CheckUserInterrupt(); }, nullptr);
  R_interrupts_suspended = suspended;
  if (completed) return Status();
  return Failure::interrupted();
}

InterruptPoll r_interrupt_poll() {
  return [] { return poll_interrupt(); };
}

}  // namespace vellumkite::r
