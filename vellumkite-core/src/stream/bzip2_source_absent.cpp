// The bzip2 source of a core built without libbz2 (VK_WITH_BZIP2=OFF, as in
// the mingw-w64 cross build, for which Debian has no libbz2): the artifact
// opens as usual and its first read says what is missing.
#include "stream/decompressing_source.hpp"
#include "vellumkite/message_catalogue.hpp"

namespace vellumkite {

namespace {

// Holds the file as the real source does, so that opening and releasing
// behave alike.
class AbsentBzip2Source final : public ByteSource {
 public:
  explicit AbsentBzip2Source(FileDescriptor file) : file_(std::move(file)) {}

  Result<std::size_t> read(std::uint8_t*, std::size_t) override {
    return message_failure(MessageId::bzip2_absent);
  }

 private:
  FileDescriptor file_;
};

}  // namespace

std::unique_ptr<ByteSource> make_bzip2_source(FileDescriptor file) {
  return std::make_unique<AbsentBzip2Source>(std::move(file));
}

}  // namespace vellumkite
