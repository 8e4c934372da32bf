// The .Call entry points, one per row of the routine list.
#pragma once

#include "r_edge/r_api.hpp"
#include "registration/routine_list.hpp"

// The listed type is dropped here: the parameters are plain SEXPs, to be converted in the
// routine's body.
#define VK_ARGUMENT(name, type) SEXP name
// The vk_http_gzip row, for example, becomes SEXP wrap__vk_http_gzip(SEXP bytes); and a probe row
// gets an empty parameter list.
#define VK_DECLARE_ROUTINE(name, arguments, return_type, hidden, documentation) \
  SEXP wrap__##name(VK_ROUTINE_ARGUMENTS arguments);
#define VK_DECLARE_VALIDATOR(name, message) VK_VALIDATOR_AS_ROUTINE(VK_DECLARE_ROUTINE, name)
#define VK_DECLARE_PROBE(name) VK_PROBE_AS_ROUTINE(VK_DECLARE_ROUTINE, name)

extern "C" {
VK_ROUTINE_LIST(VK_DECLARE_ROUTINE, VK_DECLARE_VALIDATOR, VK_DECLARE_PROBE)
}

#undef VK_ARGUMENT
#undef VK_DECLARE_ROUTINE
#undef VK_DECLARE_VALIDATOR
#undef VK_DECLARE_PROBE
