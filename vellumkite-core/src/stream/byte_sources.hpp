// The byte sources behind open_artifact, one per compression; each owns its
// file and decompressor and reads straight into the caller's buffer.
#pragma once

#include <memory>

#include "file_descriptor.hpp"
#include "vellumkite/artifact_stream.hpp"

namespace vellumkite {

/// The file's bytes unchanged.
std::unique_ptr<ByteSource> make_plain_file_source(FileDescriptor file);
/// The concatenated contents of the file's gzip members. The first member's
/// header is parsed now; a fault there is reported by the first read.
std::unique_ptr<ByteSource> make_gzip_source(FileDescriptor file);
/// The concatenated contents of the file's bzip2 streams.
std::unique_ptr<ByteSource> make_bzip2_source(FileDescriptor file);

}  // namespace vellumkite
