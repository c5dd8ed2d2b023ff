#pragma once
// An output file of the run as a stream: opened through the output gate
// (outputs/outputFolder.h), written through its descriptor, and listed with
// its identity when it is closed. Every write is checked, the last ones when
// the file is closed: a full disk or a lost file system leaves the stream
// failed, so that the writer reports the file and the run ends with status 1.
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "outputs/writtenBytes.h"

// A buffer that writes to a descriptor, each byte taken by what the run
// wrote to the file; failed once a write fails.
class TDescriptorBuffer : public std::streambuf {
 public:
  TDescriptorBuffer();
  void attach(int fd, std::shared_ptr<TWrittenBytes> bytes);
  // Writes what is buffered; false when any write failed.
  bool drain();
  int descriptor() const { return fd_; }
  void detach();

 protected:
  int_type overflow(int_type c) override;
  int sync() override;
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override;

 private:
  std::unique_ptr<char[]> buffer_;  // not zeroed: a short file touches one page of it
  std::shared_ptr<TWrittenBytes> bytes_;
  int fd_ = -1;
  bool failed_ = false;
};

class TOutputFile : public std::ostream {
 public:
  TOutputFile();
  explicit TOutputFile(const std::string& path, std::ios::openmode mode = std::ios::trunc);
  ~TOutputFile() override;
  TOutputFile(const TOutputFile&) = delete;
  TOutputFile& operator=(const TOutputFile&) = delete;

  // False, the stream failed, when the gate refuses the file or it cannot be
  // opened (errno tells why); std::ios::app appends, anything else empties it.
  bool open(const std::string& path, std::ios::openmode mode = std::ios::trunc);
  bool is_open() const { return buffer_.descriptor() >= 0; }
  // The gate refused the file at its last open or close, and said why (once
  // a file): its writer need not name it again.
  bool refused() const { return refused_; }
  // Writes what is left, lists the file and closes it; the stream fails when
  // anything could not be written.
  void close();
  const std::string& path() const { return path_; }
  // A file made only if something is written into it: the path is kept, and
  // openDeferred opens it the first time it is called.
  void defer(const std::string& path) { deferred_ = path; }
  bool openDeferred();

 private:
  std::string deferred_;
  TDescriptorBuffer buffer_;
  std::string path_;
  bool refused_ = false;
};

// Writes a whole text to an output file through the gate; false when any of it
// could not be written.
bool writeOutputText(const std::string& path, const std::string& text);
