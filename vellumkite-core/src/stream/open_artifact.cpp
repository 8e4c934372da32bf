#include <string_view>

#include "byte_sources.hpp"
#include "vellumkite/artifact_stream.hpp"

namespace vellumkite {

Result<ArtifactStream> open_artifact(const std::string& path, std::string_view compression) {
  // Refused before the path is touched: a member name is no file of its own.
  if (compression.substr(0, 4) == "zip:") {
    return Failure::unsupported("ZIP members require an updated native library");
  }
  // The file is opened before the name is judged, so that a missing file
  // is reported as missing whatever compression it was given.
  Result<FileDescriptor> file = FileDescriptor::open_read_only(path);
  if (!file.ok()) return std::move(file).failure();
  std::unique_ptr<ByteSource> source;
  if (compression == "none") {
    source = make_plain_file_source(std::move(*file));
  } else if (compression == "gzip") {
    source = make_gzip_source(std::move(*file));
  } else if (compression == "bzip2") {
    source = make_bzip2_source(std::move(*file));
  } else {
    return Failure::unsupported("unsupported artifact compression");
  }
  return ArtifactStream(std::move(source));
}

}  // namespace vellumkite
