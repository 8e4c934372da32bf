#include <string_view>

#include "stream/decompressing_source.hpp"
#include "stream/file_descriptor.hpp"
#include "vellumkite/artifact_stream.hpp"
#include "vellumkite/message_catalogue.hpp"

namespace vellumkite {

namespace {

class PlainFileSource final : public ByteSource {
 public:
  explicit PlainFileSource(FileDescriptor file) : file_(std::move(file)) {}

  Result<std::size_t> read(std::uint8_t* out, std::size_t capacity) override {
    return file_.read(out, capacity);
  }
  std::optional<std::uint64_t> size_hint() const override { return file_.size_at_open(); }

 private:
  FileDescriptor file_;
};

}  // namespace

Result<ArtifactStream> open_artifact(const std::string& path, std::string_view compression,
                                     const InterruptPoll& wait_poll) {
  // Refused before the path is touched: a member name is no file of its own.
  if (compression.substr(0, 4) == "zip:") {
    return message_failure(MessageId::zip_members);
  }
  // The file is opened before the name is judged, so that a missing file
  // is reported as missing whatever compression it was given.
  Result<FileDescriptor> file = FileDescriptor::open_read_only(path, wait_poll);
  if (!file.ok()) return std::move(file).failure();
  std::unique_ptr<ByteSource> source;
  if (compression == "none") {
    source = std::make_unique<PlainFileSource>(std::move(*file));
  } else if (compression == "gzip") {
    source = make_gzip_source(std::move(*file));
  } else if (compression == "bzip2") {
    source = make_bzip2_source(std::move(*file));
  } else {
    return message_failure(MessageId::unsupported_compression);
  }
  return ArtifactStream(std::move(source));
}

}  // namespace vellumkite
