#pragma once
// Replaces a file so that its name shows either the former content or the
// complete new one, never a partial write: the bytes go to a new file in the
// same folder, which is flushed to disk and then renamed over the name.
//
//   creation fails as open(name, O_WRONLY | O_CREAT | O_TRUNC) would, with its
//   errno:  ""  -> ENOENT     "missing/x" -> ENOENT     "folder" -> EISDIR
//           "x/" -> EISDIR    "file/x"    -> ENOTDIR    read-only file -> EACCES
//           a socket -> ENXIO                           a block device -> ENOTSUP
//           an append-only file (chattr +a) -> EPERM, before any byte is written
//   a symbolic link stays a link and the file at the end of its chain is
//   replaced; a relative name is taken against the current directory. A
//   replaced file keeps its owner and group, its exact mode (setuid, setgid and
//   sticky bits included), its user.* attributes and its access ACL.
//
// Where replacing cannot work, or would break what the user has, the file is
// written in place instead, truncated at the first write as O_TRUNC would:
//   - a character device or a FIFO (also a pipe named by /dev/fd/N); a FIFO
//     without a reader is opened at the first write, which waits for one;
//   - a regular file with other hard links, which would keep the former content;
//   - a regular file whose owner and group the new file cannot take;
//   - a writable file in a folder that refuses a new file, or whose rename is
//     refused (a sticky folder, a bind-mounted file): the new file is made all
//     the same, then copied over the file at the commit;
//   - any name in an append-only folder (chattr +a), where a new file could
//     never be removed; a missing file is created there.
// A file written in place holds, after a failed write, what was written before
// it. Its writers follow one another: each holds a lock on the whole file
// (an open file description lock) from before the truncation to the close.
//
// While the object lives, SIGINT, SIGTERM and SIGHUP remove the new file before
// they end the process, and SIGXFSZ and SIGPIPE are ignored (signal_guard.hpp).
// During a copy over the file they wait until the copy is on disk.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/errors.hpp"
#include "platform/signal_guard.hpp"

namespace platform {

class TReplace_File {
public:
  // Raises EFCreateError "Unable to create file \"<file_name>\": <strerror>".
  explicit TReplace_File(std::string_view file_name);
  // An uncommitted new file is removed and the former one left as it was.
  ~TReplace_File();
  TReplace_File(const TReplace_File&) = delete;
  TReplace_File& operator=(const TReplace_File&) = delete;

  // Writes all bytes, continuing after a short write. A failed write, or one
  // that writes nothing, raises EWriteError, with the errno and the file name
  // (its Note says whether the file now holds part of a table); the failure
  // sticks. Every few
  // megabytes the system is told to start writing them to disk, so that the
  // flush at Commit has little left to wait for.
  void Write(const char* data, std::size_t size);

  // Flushes to disk and puts the new file in place of the name. Raises
  // EWriteError (an earlier write failure, the flush or close failed) or
  // EFCreateError (the rename failed); the former file then stays. Two
  // failures come later and leave something else:
  //   - the folder cannot be flushed after the rename: EWriteError, the new
  //     file in place, but a power loss could still bring back the former one;
  //   - the copy over a file whose rename was refused fails (a full disk):
  //     the file holds part of the table, and the new file is kept whole under
  //     its own name, which EWriteError's message gives:
  //       Stream write error; the whole new file is kept as "out/.quarnel-abc123"
  void Commit();

private:
  // How the bytes reach the name. A direct mode that waits for the first
  // write becomes Direct there.
  enum class TMode {
    Create,         // a new file, renamed to the missing name at the commit
    Replace,        // a new file, given the former one's owner, mode and attributes, renamed over it
    Copy_Over,      // the rename was refused: the new file is copied over the former one
    Direct,         // the file itself (a device, a FIFO with a reader, a file emptied already)
    Direct_Empty,   // a regular file itself, locked and emptied at the first write
    Direct_Reader,  // a FIFO without a reader yet, opened at the first write
  };

  bool Open_Special(unsigned mode);
  void Open_Folder();
  int Create_Temporary(unsigned mode);
  void Start_Direct();
  void Prepare_In_Place(bool create);
  void Copy_Metadata();
  void Put_In_Place();
  void Copy_In_Place();
  void Finish_In_Place();
  void Discard() noexcept;
  [[noreturn]] void Fail(int error);
  EWriteError Failure() const;
  std::string Temporary_Path() const;
  bool Direct_Mode() const {
    return Mode == TMode::Direct || Mode == TMode::Direct_Empty || Mode == TMode::Direct_Reader;
  }

  TSignal_Guard Guard;
  std::string File_Name;  // as given, for the messages
  std::string Target;     // the name with its links followed
  std::string Temporary;  // the new file's name in Folder while it exists
  int Folder = -1;        // the folder of Target, held open while writing
  int Descriptor = -1;
  TMode Mode = TMode::Direct;
  unsigned Former_Mode = 0;  // the replaced file's mode bits, set at the commit
  bool Failed = false;
  int Failure_Error = 0;           // the errno of the first failed write, 0 when it gave none
  bool Emptied = false;            // a regular file written in place has been truncated
  std::uint64_t Written = 0;       // bytes written so far
  std::uint64_t Written_Back = 0;  // bytes whose write to disk has been started
};

// While it lives, takes the notes of the new files that this thread's writers
// could not remove (a folder that stopped taking removals while they were
// written), one text each, for the shell that holds it around its writes to
// show:
//   the temporary file "out/.quarnel-abc123" could not be removed: Permission denied
// The innermost one of a thread takes them; with none, a note is dropped, so
// that no note outlives the call that caused it.
class TLeftover_Notes {
public:
  TLeftover_Notes() noexcept;
  ~TLeftover_Notes();
  TLeftover_Notes(const TLeftover_Notes&) = delete;
  TLeftover_Notes& operator=(const TLeftover_Notes&) = delete;

  // The notes taken so far, in order, leaving none.
  std::vector<std::string> Take() noexcept { return std::exchange(Notes, {}); }

private:
  friend class TReplace_File;
  std::vector<std::string> Notes;
  TLeftover_Notes* Outer;
};

}  // namespace platform
