#include "r_edge/interrupt_poll.hpp"

#include "r_edge/r_api.hpp"

namespace vellumkite::r {

Status poll_interrupt() {
  // R_ToplevelExec returns FALSE when R unwound out of the check: a pending
  // interrupt (or an error raised while checking).
  Rboolean completed = R_ToplevelExec([](void*) { R_CheckUserInterrupt(); }, nullptr);
  if (completed) return Status();
  return Failure::interrupted();
}

InterruptPoll r_interrupt_poll() { return [] { return poll_interrupt(); }; }

}  // namespace vellumkite::r
