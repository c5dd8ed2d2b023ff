/*
 * Streams an output file through a descriptor: open gets the descriptor and its TWrittenBytes from
 * openOutputDescriptor and attaches both to TDescriptorBuffer. Writes gather in a 64 KiB put area
 * and reach the file through bytes_->write on overflow, sync and close. close drains, lists the
 * file, closes the descriptor and detaches, so the same buffer serves the next open.
 */
#include "outputs/outputFile.h"

#include <unistd.h>

#include <utility>

#include "outputs/outputFolder.h"

namespace {
constexpr size_t kBufferSize = 1 << 16;
}

TDescriptorBuffer::TDescriptorBuffer() : buffer_(new char[kBufferSize]) {
  setp(buffer_.get(), buffer_.get() + kBufferSize);
}

void TDescriptorBuffer::attach(int fd, std::shared_ptr<TWrittenBytes> bytes) {
  fd_ = fd;
  bytes_ = std::move(bytes);
  failed_ = false;
  setp(buffer_.get(), buffer_.get() + kBufferSize);
}

void TDescriptorBuffer::detach() {
  fd_ = -1;
  bytes_.reset();
  setp(buffer_.get(), buffer_.get() + kBufferSize);
}

bool TDescriptorBuffer::drain() {
  const size_t n = static_cast<size_t>(pptr() - pbase());
  setp(buffer_.get(), buffer_.get() + kBufferSize);
  // The put area is reset before writing, so bytes whose write fails are dropped, not retried.
  // failed_ stays set until the next attach, and a detached buffer counts as failed.
  if (fd_ < 0 || !bytes_->write(fd_, buffer_.get(), n)) failed_ = true;
  return !failed_;
}

TDescriptorBuffer::int_type TDescriptorBuffer::overflow(int_type c) {
  if (!drain()) return traits_type::eof();
  // overflow(eof) is only a flush; not_eof tells the stream it succeeded.
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

int TDescriptorBuffer::sync() { return drain() ? 0 : -1; }

TDescriptorBuffer::pos_type TDescriptorBuffer::seekoff(off_type off, std::ios_base::seekdir dir,
                                                       std::ios_base::openmode) {
  // Only the position query (offset 0 from cur) is answered; every real seek is refused.
  if (off != 0 || dir != std::ios_base::cur || fd_ < 0) return pos_type(off_type(-1));
  // Every write appends: the descriptor stands at the end of what is written.
  const off_t at = lseek(fd_, 0, SEEK_CUR);
  // The descriptor at 100 with 20 bytes buffered gives 120.
  return at < 0 ? pos_type(off_type(-1)) : pos_type(at + (pptr() - pbase()));
}

TOutputFile::TOutputFile() : std::ostream(nullptr) { rdbuf(&buffer_); }

TOutputFile::TOutputFile(const std::string& path, std::ios::openmode mode) : TOutputFile() {
  open(path, mode);
}

TOutputFile::~TOutputFile() {
  if (is_open()) close();
}

bool TOutputFile::open(const std::string& path, std::ios::openmode mode) {
  if (is_open()) close();
  clear();
  path_ = path;
  std::string problem;
  std::shared_ptr<TWrittenBytes> bytes;
  const int fd = openOutputDescriptor(path, (mode & std::ios::app) != 0, problem, bytes);
  refused_ = !problem.empty();
  if (fd < 0) {
    setstate(std::ios::failbit);
    return false;
  }
  buffer_.attach(fd, std::move(bytes));
  return true;
}

bool TOutputFile::openDeferred() {
  if (is_open()) return true;
  if (deferred_.empty()) return false;
  const std::string path = deferred_;
  // Cleared first, so a failed open is not tried again on the next call.
  deferred_.clear();
  return open(path);
}

void TOutputFile::close() {
  const int fd = buffer_.descriptor();
  if (fd < 0) {
    setstate(std::ios::failbit);
    return;
  }
  bool written = buffer_.drain();
  // Drained first, so the listing counts the last bytes; it needs the descriptor still open.
  const bool listed = outputDescriptorClosed(fd, refused_);
  written = ::close(fd) == 0 && written && listed;
  buffer_.detach();
  if (!written) setstate(std::ios::badbit);
}

bool writeOutputText(const std::string& path, const std::string& text) {
  TOutputFile out(path);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  // fail() also covers a refused or failed open.
  return !out.fail();
}
