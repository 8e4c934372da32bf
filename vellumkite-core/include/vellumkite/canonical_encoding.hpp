// The canonical encoding of a sequence of components ("VKCF") and its SHA-256
// digest. The encoder is the one place where a malformed component is refused,
// so an encoding or a digest exists only for a well-formed sequence.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vellumkite/component.hpp"
#include "vellumkite/interrupt.hpp"
#include "vellumkite/result.hpp"

namespace vellumkite {

/// The complete canonical bytes, or the first well-formedness failure
/// (kDecodedIntegrity) or "interrupted" (kInterrupted).
Result<std::vector<std::uint8_t>> encode_canonical(const std::vector<LogicalComponent>& components,
                                                   const InterruptPoll& interrupt_poll);

/// SHA-256 of exactly the bytes encode_canonical() gives, as 64 lower-case hex
/// digits; the same checks and polls, but never more than 64 KiB of output held.
Result<std::string> canonical_digest(const std::vector<LogicalComponent>& components,
                                     const InterruptPoll& interrupt_poll);

}  // namespace vellumkite
