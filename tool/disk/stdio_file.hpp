#pragma once
// A file of the host, opened through the C library and closed however its
// user ends, and the one way a failed file operation is reported: the
// message on standard output, then the C library's text for the error number
// and a line break on standard error.
//
// A file opened for reading must be a regular file or a block device, and
// the open never waits: a FIFO (whose open waits for a writer), a terminal,
// a socket or a folder is refused, with no error number, as one line on
// standard error that names the path and what it is.

#include <cstdio>
#include <memory>
#include <string>

namespace kavrex::tool {

inline constexpr const char* kFileCannotOpen = " file '%s' cannot open error %d. ";

// Why a file did not open: the C library's error number, and for a kind of
// file that holds no data to read its refusal ("is a FIFO, not a regular
// file or block device") with the error number it stands for (EISDIR,
// ENXIO, ENODEV).
struct OpenFailure {
  int errorNumber = 0;
  std::string refusal;
};

class StdioFile {
 public:
  // Opens `path` with the fopen `mode`. The error number is cleared first,
  // so after a failed open openFailure() is this open's reason, and after a
  // good one errno shows only what later calls set.
  StdioFile(const std::string& path, const char* mode);

  bool isOpen() const { return file_ != nullptr; }
  const OpenFailure& openFailure() const { return openFailure_; }
  std::FILE* get() const { return file_.get(); }

  // Closes the file now: true when the close succeeded, so that what the
  // stream still buffered reached the file; errno holds the reason
  // otherwise. A file that is not open closes as a failure.
  bool close();

 private:
  struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  std::unique_ptr<std::FILE, Closer> file_;
  OpenFailure openFailure_;
};

// Syncs the folder that holds `fileName`, so that a file's new name in it
// outlives a power failure too; a folder that cannot be synced (some file
// systems refuse) leaves the file's own sync as the best there is.
void syncFolderOf(const std::string& fileName);

// `format` takes the file name (%s) and the error number (%d). Standard output
// is flushed first, so on a terminal the text follows its message.
void printFileError(std::FILE* out, std::FILE* err, const char* format, const std::string& fileName,
                    int errorNumber);

// A failed open: the format with the file name and the error number on
// standard output, then on standard error the refusal as "kavrex: <file>:
// <refusal>", or else the error number's text.
void printOpenFailure(std::FILE* out, std::FILE* err, const char* format,
                      const std::string& fileName, const OpenFailure& failure);

}  // namespace kavrex::tool
