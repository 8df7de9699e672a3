// The WebAssembly face of the encoder: plain C functions over linear memory, no imports.
// JavaScript writes UTF-8 into a buffer the session owns and reads counts, ids and failure
// texts back. The session's buffers grow to the largest text seen and are then reused, and its
// memo of merged pieces has a fixed budget, so repeated calls do not grow the module's memory.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bpe_encoder.h"
#include "packed_ranks.h"

#define QUILLET_EXPORT(name) extern "C" __attribute__((export_name(name)))

namespace {

using quillet::tokenizer::BpeEncoder;
using quillet::tokenizer::PackedRankDecoder;
using quillet::tokenizer::PieceMemo;
using quillet::tokenizer::Result;

// A rank table being decoded from its packed form, which JavaScript writes piece by piece
// into `input`.
struct TableBuild {
  explicit TableBuild(size_t recordCount) : decoder(recordCount) {}

  PackedRankDecoder decoder;
  std::vector<char> input;
};

struct Session {
  explicit Session(BpeEncoder built) : encoder(std::move(built)) {}

  BpeEncoder encoder;
  // Kept across calls: the interface counts the same conversation again after every message.
  PieceMemo memo;
  std::vector<char> input;
  std::vector<uint32_t> ids;
  std::string failure;
};

// The text of the last failure outside any session (an encoder that could not be built).
std::string gCreateFailure;

// The count as a non-negative int32, or -1 with the failure text kept for
// quillet_session_failure().
int32_t report(Session& session, const Result<size_t>& result) {
  if (result.ok()) return static_cast<int32_t>(result.value());
  session.failure = result.error();
  return -1;
}

}  // namespace

// Reserves `size` bytes for JavaScript to fill (the encoding's name before session_create).
QUILLET_EXPORT("quillet_alloc") void* quilletAlloc(size_t size) { return std::malloc(size); }

// Releases memory from quillet_alloc.
QUILLET_EXPORT("quillet_free") void quilletFree(void* memory) { std::free(memory); }

// Starts decoding a packed rank table of `recordCount` records.
QUILLET_EXPORT("quillet_table_begin") TableBuild* quilletTableBegin(size_t recordCount) {
  return std::make_unique<TableBuild>(recordCount).release();
}

// A buffer of at least `capacity` bytes for the next records; valid until the next call.
QUILLET_EXPORT("quillet_table_input")
char* quilletTableInput(TableBuild* build, size_t capacity) {
  if (capacity > build->input.size()) build->input.resize(capacity);
  return build->input.data();
}

// Decodes the first `length` input bytes: whole records, the next ones in rank order.
QUILLET_EXPORT("quillet_table_add") void quilletTableAdd(TableBuild* build, size_t length) {
  build->decoder.add(std::string_view(build->input.data(), length));
}

// A session for the encoding `name` over the table of `build`, which it consumes, or null
// with quillet_create_failure() telling why.
QUILLET_EXPORT("quillet_session_create")
Session* quilletSessionCreate(const char* name, size_t nameLength, TableBuild* build) {
  std::unique_ptr<TableBuild> owned(build);
  Result<BpeEncoder> encoder = quillet::tokenizer::getEncoding(std::string_view(name, nameLength),
                                                               std::move(owned->decoder).finish());
  owned.reset();
  if (!encoder.ok()) {
    gCreateFailure = encoder.error();
    return nullptr;
  }
  // JavaScript keeps one session for the life of the interface.
  return std::make_unique<Session>(std::move(encoder).value()).release();
}

// Ends a session and releases its table and buffers (the interface's start-up warm-up one).
QUILLET_EXPORT("quillet_session_destroy")
void quilletSessionDestroy(Session* session) { delete session; }

// The UTF-8 text of the last session_create failure.
QUILLET_EXPORT("quillet_create_failure") const char* quilletCreateFailure() {
  return gCreateFailure.c_str();
}

// A buffer of at least `capacity` bytes for the next text; valid until the next call.
QUILLET_EXPORT("quillet_session_input")
char* quilletSessionInput(Session* session, size_t capacity) {
  if (capacity > session->input.size()) session->input.resize(capacity);
  return session->input.data();
}

// The token count of the first `length` input bytes, or -1 on failure.
QUILLET_EXPORT("quillet_session_count")
int32_t quilletSessionCount(Session* session, size_t length) {
  return report(*session, session->encoder.countTokens(
                              std::string_view(session->input.data(), length), session->memo));
}

// Encodes the first `length` input bytes into the session's ids; their count, or -1.
QUILLET_EXPORT("quillet_session_encode")
int32_t quilletSessionEncode(Session* session, size_t length) {
  session->ids.clear();
  return report(*session, session->encoder.encode(std::string_view(session->input.data(), length),
                                                  session->ids, session->memo));
}

// The ids of the last encode.
QUILLET_EXPORT("quillet_session_ids") const uint32_t* quilletSessionIds(Session* session) {
  return session->ids.data();
}

// The UTF-8 text of the session's last failure, NUL-terminated.
QUILLET_EXPORT("quillet_session_failure") const char* quilletSessionFailure(Session* session) {
  return session->failure.c_str();
}
