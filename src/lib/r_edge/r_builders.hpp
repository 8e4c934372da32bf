// Builders of R values from library values. Every object is protected from
// the moment it exists (RObject), and every text is marked UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "r_edge/r_object.hpp"

namespace vellumkite::r {

// One R string (CHARSXP) marked UTF-8; "" for the empty text. A NUL byte is
// shown as the two characters \0, since R strings cannot hold it.
SEXP make_char_unprotected(std::string_view text);

// An R vector of `type` and `length`, protected; its elements are R's defaults.
RObject allocate_vector(SEXPTYPE type, std::size_t length);

RObject make_character_scalar(std::string_view text);
RObject make_character(const std::vector<std::string>& texts);
RObject make_double_scalar(double value);
RObject make_logical_scalar(bool value);
RObject make_logicals(const std::vector<std::uint8_t>& flags);
RObject make_raw(const std::uint8_t* bytes, std::size_t size);
RObject make_list(const std::vector<RObject>& elements);
RObject make_named_list(const std::vector<RObject>& elements,
                        const std::vector<std::string>& names);

}  // namespace vellumkite::r
