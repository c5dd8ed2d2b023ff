/*
 * Hashes a file's bytes with 128-bit XXH3 and writes or reads that hash as 32 lowercase hex
 * digits. TContentHasher owns an XXH3 state through a unique_ptr whose deleter calls
 * XXH3_freeState. hashFileContent resets a hasher, either the caller's or one kept per thread. It
 * then feeds in the file in 1 MiB preads, and a size asked afresh decides when a short read means
 * the end.
 */
#include "outputs/contentHash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

#include <cerrno>
#include <new>

std::string TContentHash::text() const {
  std::string t(32, '0');
  std::uint64_t h = high, l = low;
  // Fills high into digits 0 to 15 and low into 16 to 31, starting from the last digit and four
  // bits per step: a high of 0x1f ends in "1f" at t[14] and t[15].
  for (int i = 15; i >= 0; --i, h >>= 4, l >>= 4) {
    t[i] = "0123456789abcdef"[h & 15];
    t[i + 16] = "0123456789abcdef"[l & 15];
  }
  return t;
}

bool TContentHash::parse(std::string_view text, TContentHash& hash) {
  if (text.size() != 32) return false;
  std::uint64_t half[2] = {0, 0};
  for (size_t i = 0; i < 32; ++i) {
    const char c = text[i];
    // Only lowercase digits are accepted, so an uppercase "A" fails the parse.
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return false;
    // The first 16 digits build high and the last 16 build low.
    half[i / 16] = half[i / 16] << 4 | static_cast<std::uint64_t>(digit);
  }
  hash.high = half[0];
  hash.low = half[1];
  return true;
}

void TContentHasher::Free::operator()(XXH3_state_s* state) const { XXH3_freeState(state); }

TContentHasher::TContentHasher() : state_(XXH3_createState()) {
  if (!state_) throw std::bad_alloc();
  reset();
}

// Delegating to the default constructor creates and checks the state before the other state is
// copied into it.
TContentHasher::TContentHasher(const TContentHasher& other) : TContentHasher() {
  XXH3_copyState(state_.get(), other.state_.get());
}

TContentHasher& TContentHasher::operator=(const TContentHasher& other) {
  if (this != &other) XXH3_copyState(state_.get(), other.state_.get());
  return *this;
}

TContentHasher::~TContentHasher() = default;

void TContentHasher::reset() { XXH3_128bits_reset(state_.get()); }

void TContentHasher::add(const char* data, size_t size) {
  // A zero size is skipped, so empty input never reaches the update.
  if (size > 0) XXH3_128bits_update(state_.get(), data, size);
}

TContentHash TContentHasher::digest() const {
  const XXH128_hash_t h = XXH3_128bits_digest(state_.get());
  TContentHash hash;
  hash.high = h.high64;
  hash.low = h.low64;
  return hash;
}

bool freshStatus(int fd, struct statx& fresh) {
  return statx(fd, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_BASIC_STATS, &fresh) == 0;
}

bool hashFileContent(int fd, long long& size, TContentHash& hash, TContentHasher* into,
                     mode_t* mode) {
  // Asked afresh, the size lets the reads reach the end.
  struct statx fresh;
  if (!freshStatus(fd, fresh) || !S_ISREG(fresh.stx_mode)) return false;
  if (mode) *mode = fresh.stx_mode;
  // One hasher per thread, reused by every call; the reset keeps bytes of an earlier file out of
  // the hash.
  thread_local TContentHasher own;
  TContentHasher& hasher = into ? *into : own;
  hasher.reset();
  // One buffer a thread, made once and never cleared: every file is read
  // through it.
  constexpr size_t kPiece = 1 << 20;
  thread_local const std::unique_ptr<char[]> buffer(new char[kPiece]);
  size = 0;
  for (off_t at = 0;;) {
    const ssize_t n = pread(fd, buffer.get(), kPiece, at);
    // An interrupted read is retried at the same offset.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    // Zero bytes means end of file, even when the size asked for was larger.
    if (n == 0) break;
    hasher.add(buffer.get(), static_cast<size_t>(n));
    at += n;
    size += n;
    // A short read at or past the size just asked for is the end.
    if (static_cast<size_t>(n) < kPiece && static_cast<unsigned long long>(at) >= fresh.stx_size)
      break;
  }
  hash = hasher.digest();
  return true;
}
