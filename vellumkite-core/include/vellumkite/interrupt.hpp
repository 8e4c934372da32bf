// The core knows nothing of R: long loops ask this callback whether the user
// has interrupted. An empty callback means "never interrupted".
#pragma once

#include <functional>

#include "vellumkite/result.hpp"

namespace vellumkite {

using InterruptPoll = std::function<Status()>;

inline Status poll(const InterruptPoll& interrupt_poll) {
  return interrupt_poll ? interrupt_poll() : Status();
}

}  // namespace vellumkite
