// The values of a document's open containers, as the tree builder holds
// them until each container closes: a stack in chunks that never move.
// Growing it copies nothing and asks for no more memory than its deepest
// use, where a doubling array copies every value again on each growth and
// faults in twice the memory a large list needs. A new node is left
// unset, so pushing one is two plain stores.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "json/json_value.hpp"

namespace vellumkite {

class JsonPendingNodes {
 public:
  /// A new node on top, to be written field by field.
  JsonNode& push() {
    if (top_ == top_end_) next_chunk();
    ++size_;
    return *top_++;
  }
  std::size_t size() const { return size_; }
  /// Node `index` of the stack, index < size().
  JsonNode& operator[](std::size_t index) {
    return chunks_[index / kChunkNodes].get()[index % kChunkNodes];
  }
  /// Drops the nodes from `size` on.
  void truncate(std::size_t size) {
    size_ = size;
    // The top stays in the chunk that holds the last node, or at the start
    // of the next chunk when the last one fills its chunk.
    const std::size_t chunk = size / kChunkNodes;
    if (chunk < chunks_.size()) {
      top_ = chunks_[chunk].get() + size % kChunkNodes;
      top_end_ = chunks_[chunk].get() + kChunkNodes;
    } else {
      top_ = top_end_ = nullptr;
    }
  }
  /// Copies the `count` nodes from `begin` on to `out`.
  void copy_out(std::size_t begin, std::size_t count, JsonNode* out) {
    while (count != 0) {
      const std::size_t offset = begin % kChunkNodes;
      const std::size_t run = std::min(count, kChunkNodes - offset);
      std::memcpy(out, chunks_[begin / kChunkNodes].get() + offset, run * sizeof(JsonNode));
      out += run;
      begin += run;
      count -= run;
    }
  }
  /// The `count` nodes from `begin` on, in place where they lie in one
  /// chunk, else copied to `scratch`, which has room for them.
  const JsonNode* run(std::size_t begin, std::size_t count, JsonNode* scratch) {
    const std::size_t offset = begin % kChunkNodes;
    if (offset + count <= kChunkNodes) return chunks_[begin / kChunkNodes].get() + offset;
    copy_out(begin, count, scratch);
    return scratch;
  }

 private:
  // A megabyte: large enough that a list of millions of values takes few,
  // small enough that a small document asks for little.
  static constexpr std::size_t kChunkNodes = std::size_t{1} << 16;
  struct Free {
    void operator()(JsonNode* nodes) const { std::free(nodes); }
  };

  // Moves the top to the chunk after the full one, opening it if it is
  // new. Rare, and kept out of the callers' loops.
  __attribute__((noinline)) void next_chunk() {
    const std::size_t chunk = size_ / kChunkNodes;
    if (chunk == chunks_.size()) {
      JsonNode* const nodes = static_cast<JsonNode*>(std::malloc(kChunkNodes * sizeof(JsonNode)));
      if (nodes == nullptr) throw std::bad_alloc();
      chunks_.emplace_back(nodes);
    }
    top_ = chunks_[chunk].get();
    top_end_ = top_ + kChunkNodes;
  }

  std::vector<std::unique_ptr<JsonNode, Free>> chunks_;
  std::size_t size_ = 0;
  JsonNode* top_ = nullptr;  // where the next node goes, in the chunk of node size_
  JsonNode* top_end_ = nullptr;
};

}  // namespace vellumkite
