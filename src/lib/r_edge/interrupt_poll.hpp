// Asks R whether the user pressed the interrupt key, without letting R's
// unwind jump over the library's frames.
#pragma once

#include "vellumkite/interrupt.hpp"
#include "vellumkite/result.hpp"

namespace vellumkite::r {

Status poll_interrupt();
// The callback form handed to the R-independent decoders.
InterruptPoll r_interrupt_poll();

}  // namespace vellumkite::r
