// The gzip framing is parsed here rather than by the inflating library's own
// gzip mode so that every fault maps to one fixed text, whichever library the
// build inflates with, and the member boundary is exact.
#include "gzip/gzip_member_decoder.hpp"

#include <algorithm>
#include <cstring>

#include "gzip/raw_inflater.hpp"

namespace vellumkite {

namespace {

constexpr std::size_t kMaxTerminatedField = 65535;
// Whatever the inflater read past the data then lies inside the trailer, so
// the decoder never takes a byte of the next member.
static_assert(sizeof(InflateStep::past_end) <= kGzipTrailerSize);

constexpr std::uint8_t kFlagHeaderCheck = 0x02;
constexpr std::uint8_t kFlagExtra = 0x04;
constexpr std::uint8_t kFlagName = 0x08;
constexpr std::uint8_t kFlagComment = 0x10;
constexpr std::uint8_t kReservedFlags = 0xE0;

std::uint32_t load_le16(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8;
}

std::uint32_t load_le32(const std::uint8_t* p) { return load_le16(p) | load_le16(p + 2) << 16; }

}  // namespace

struct GzipMemberDecoder::Input {
  const std::uint8_t* next;
  const std::uint8_t* end;
  std::size_t left() const { return static_cast<std::size_t>(end - next); }
};

struct GzipMemberDecoder::Output {
  std::uint8_t* data;
  std::size_t capacity;
  std::size_t used;
  std::size_t room() const { return capacity - used; }
};

GzipMemberDecoder::GzipMemberDecoder() = default;
GzipMemberDecoder::GzipMemberDecoder(GzipMemberDecoder&&) noexcept = default;
GzipMemberDecoder& GzipMemberDecoder::operator=(GzipMemberDecoder&&) noexcept = default;
GzipMemberDecoder::~GzipMemberDecoder() = default;

bool GzipMemberDecoder::header_parsed() const { return stage_ >= Stage::kBody; }

bool GzipMemberDecoder::finished() const { return stage_ == Stage::kFinished; }

Failure GzipMemberDecoder::failure() const { return message_failure(*fault_); }

Status GzipMemberDecoder::end_of_input() const {
  if (fault_) return failure();
  switch (stage_) {
    case Stage::kFinished: return Status();
    case Stage::kBody: return message_failure(MessageId::gzip_incomplete_deflate);
    default: return message_failure(MessageId::gzip_unexpected_end);
  }
}

void GzipMemberDecoder::reset() {
  stage_ = Stage::kFixedHeader;
  fault_.reset();
  flags_ = 0;
  gathered_size_ = 0;
  field_left_ = 0;
  field_length_ = 0;
  header_crc_ = 0;
  data_crc_ = 0;
  data_size_ = 0;
  // The inflate state is kept: reset is far cheaper than a new window.
  if (inflater_) inflater_->reset();
}

Result<GzipProgress> GzipMemberDecoder::decode(const std::uint8_t* input, std::size_t input_size,
                                               std::uint8_t* out, std::size_t out_capacity) {
  if (fault_) return failure();
  Input in{input, input + input_size};
  Output output{out, out_capacity, 0};
  while (!fault_ && step(in, output)) {
  }
  if (fault_ && output.used == 0) return failure();
  return GzipProgress{static_cast<std::size_t>(in.next - input), output.used};
}

// Advances by one stage or one slice of work; false when it needs more input
// or output room, or when the member has ended or failed.
bool GzipMemberDecoder::step(Input& in, Output& out) {
  switch (stage_) {
    case Stage::kFixedHeader:
      // All ten bytes are judged together, so a short tail after a member
      // reads as a truncation rather than as a bad header.
      if (!gather(in, kGzipFixedHeaderSize, true)) return false;
      check_fixed_header();
      return true;
    case Stage::kExtraLength:
      if (!gather(in, 2, true)) return false;
      field_left_ = load_le16(gathered_);
      stage_ = Stage::kExtra;
      return true;
    case Stage::kExtra: return skip_extra(in);
    case Stage::kName:
    case Stage::kComment: return skip_terminated_field(in);
    case Stage::kHeaderCheck:
      if (!gather(in, 2, false)) return false;
      if (load_le16(gathered_) != (header_crc_ & 0xFFFFu)) {
        fault_ = MessageId::gzip_checksum_mismatch;
        return false;
      }
      stage_ = Stage::kBody;
      return true;
    case Stage::kBody: return inflate_body(in, out);
    case Stage::kTrailer:
      if (!gather(in, kGzipTrailerSize, false)) return false;
      check_trailer();
      return false;
    case Stage::kFinished: return false;
  }
  return false;
}

// Collects a fixed-size piece into gathered_; true once it is complete.
bool GzipMemberDecoder::gather(Input& in, std::size_t wanted, bool part_of_header) {
  std::size_t taken = std::min(wanted - gathered_size_, in.left());
  if (taken > 0) std::memcpy(gathered_ + gathered_size_, in.next, taken);
  if (part_of_header) header_crc_ = gzip_crc32(header_crc_, in.next, taken);
  in.next += taken;
  gathered_size_ += taken;
  if (gathered_size_ < wanted) return false;
  gathered_size_ = 0;
  return true;
}

void GzipMemberDecoder::check_fixed_header() {
  flags_ = gathered_[3];
  if (gathered_[0] != 0x1F || gathered_[1] != 0x8B || gathered_[2] != 8 ||
      (flags_ & kReservedFlags) != 0) {
    fault_ = MessageId::gzip_invalid_header;
    return;
  }
  enter_header_field_after(Stage::kFixedHeader);
}

// The optional fields follow in a fixed order, each present by its flag.
void GzipMemberDecoder::enter_header_field_after(Stage done) {
  struct OptionalField {
    Stage stage;
    std::uint8_t flag;
  };
  static constexpr OptionalField kFields[] = {
      {Stage::kExtraLength, kFlagExtra},
      {Stage::kName, kFlagName},
      {Stage::kComment, kFlagComment},
      {Stage::kHeaderCheck, kFlagHeaderCheck},
  };
  for (const OptionalField& field : kFields) {
    if (field.stage > done && (flags_ & field.flag)) {
      stage_ = field.stage;
      field_length_ = 0;
      return;
    }
  }
  stage_ = Stage::kBody;
}

bool GzipMemberDecoder::skip_extra(Input& in) {
  std::size_t taken = std::min(field_left_, in.left());
  header_crc_ = gzip_crc32(header_crc_, in.next, taken);
  in.next += taken;
  field_left_ -= taken;
  if (field_left_ > 0) return false;
  enter_header_field_after(Stage::kExtra);
  return true;
}

bool GzipMemberDecoder::skip_terminated_field(Input& in) {
  // Looking one byte past the limit is enough to tell a field that is too
  // long from one whose terminator simply has not arrived yet.
  std::size_t window = std::min(kMaxTerminatedField + 1 - field_length_, in.left());
  if (window == 0) return false;
  const void* terminator = std::memchr(in.next, 0, window);
  std::size_t taken =
      terminator
          ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(terminator) - in.next) + 1
          : window;
  header_crc_ = gzip_crc32(header_crc_, in.next, taken);
  in.next += taken;
  if (!terminator) {
    field_length_ += taken;
    if (field_length_ > kMaxTerminatedField) fault_ = MessageId::gzip_field_too_long;
    return false;
  }
  enter_header_field_after(stage_);
  return true;
}

bool GzipMemberDecoder::inflate_body(Input& in, Output& out) {
  // Without output room there is nothing to inflate into; the caller asked
  // for the header only.
  if (out.room() == 0) return false;
  if (!inflater_) {
    inflater_ = make_raw_inflater();
    if (!inflater_) {
      fault_ = MessageId::gzip_out_of_memory;
      return false;
    }
  }
  std::uint8_t* written = out.data + out.used;
  InflateStep step = inflater_->inflate(in.next, in.left(), written, out.room());
  data_crc_ = gzip_crc32(data_crc_, written, step.produced);
  data_size_ += static_cast<std::uint32_t>(step.produced);
  in.next += step.consumed;
  out.used += step.produced;
  switch (step.result) {
    case InflateResult::kNeedsMore: return in.left() > 0 && out.room() > 0;
    case InflateResult::kEnd:
      // Bytes the inflater read past the data are the start of the trailer.
      std::memcpy(gathered_, step.past_end, step.past_end_size);
      gathered_size_ = step.past_end_size;
      stage_ = Stage::kTrailer;
      return true;
    case InflateResult::kOutOfMemory: fault_ = MessageId::gzip_out_of_memory; return false;
    case InflateResult::kCorrupt: fault_ = MessageId::gzip_corrupt_deflate; return false;
  }
  return false;
}

void GzipMemberDecoder::check_trailer() {
  if (load_le32(gathered_) != data_crc_ || load_le32(gathered_ + 4) != data_size_) {
    fault_ = MessageId::gzip_checksum_mismatch;
    return;
  }
  stage_ = Stage::kFinished;
}

}  // namespace vellumkite
