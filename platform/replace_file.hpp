#pragma once
// Replaces a file so that its name shows either the former content or the
// complete new one, never a partial write: the bytes go to a new file in the
// same folder, which is flushed to disk and then renamed over the name.
//
//   creation fails as open(name, O_WRONLY | O_CREAT | O_TRUNC) would, with its
//   errno:  ""  -> ENOENT     "missing/x" -> ENOENT     "folder" -> EISDIR
//           "x/" -> EISDIR    "file/x"    -> ENOTDIR    read-only file -> EACCES
//   an existing regular file keeps its permission bits (and owner, where allowed);
//   a symbolic link stays a link and the file at the end of its chain is
//   replaced; a relative name is taken against the current directory.
//   An existing name that is neither a regular file nor a folder (a device, a
//   FIFO) cannot be renamed over and is written in place.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

class TReplace_File {
public:
  // Raises EFCreateError "Unable to create file \"<file_name>\": <strerror>".
  explicit TReplace_File(std::string_view file_name);
  // An uncommitted new file is removed and the former one left as it was.
  ~TReplace_File();
  TReplace_File(const TReplace_File&) = delete;
  TReplace_File& operator=(const TReplace_File&) = delete;

  // Sets aside room for bytes more bytes on the disk at once, without changing
  // the file's length: a full disk shows before the first write, and writing
  // need not look for room. Raises EWriteError (sticking) when there is none;
  // a file system that cannot set room aside just goes on.
  void Reserve(std::uint64_t bytes);

  // Writes all bytes, continuing after a short write. A failed write, or one
  // that writes nothing, raises EWriteError; the failure sticks. Every few
  // megabytes the system is told to start writing them to disk, so that the
  // flush at Commit has little left to wait for.
  void Write(const char* data, std::size_t size);

  // Flushes to disk and puts the new file in place of the name. Raises
  // EWriteError (an earlier write failure, the flush or close failed) or
  // EFCreateError (the rename failed); the former file then stays.
  void Commit();

private:
  void Discard() noexcept;

  std::string File_Name;  // as given, for the messages
  std::string Target;     // the name with its links followed
  std::string Temporary;  // its name in Folder; empty when written in place
  int Folder = -1;        // the folder of Target, held open while writing
  int Descriptor = -1;
  bool Failed = false;
  std::uint64_t Written = 0;       // bytes written so far
  std::uint64_t Written_Back = 0;  // bytes whose write to disk has been started
};

}  // namespace platform
