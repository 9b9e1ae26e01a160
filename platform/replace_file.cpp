#include "platform/replace_file.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/errors.hpp"

namespace platform {

namespace {

constexpr int Max_Link_Hops = 40;  // the kernel's own limit before ELOOP
constexpr int Max_Name_Tries = 100;
constexpr mode_t New_File_Mode = 0666;  // narrowed by the umask, as for any new file
// A replacement is readable by nobody else until it has the former file's mode:
// a descriptor opened meanwhile would outlive the mode.
constexpr mode_t Private_Mode = 0600;
constexpr std::string_view Temporary_Prefix = ".quarnel-";
constexpr std::size_t Copy_Step = std::size_t{1} << 30;  // bytes per sendfile call
constexpr std::string_view Access_Acl = "system.posix_acl_access";
constexpr std::uint64_t Write_Back_Step = 2u << 20;  // bytes between two starts of write-back: the disk starts early

std::string System_Text(int error) {
  char buffer[256];
  return strerror_r(error, buffer, sizeof buffer);  // GNU form: returns the text to use
}

[[noreturn]] void Raise_Create(std::string_view file_name, int error) {
  throw EFCreateError(file_name, System_Text(error), error);
}

// The folder part of a path with its final '/', or "" for a bare name.
std::string_view Folder_Prefix(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash + 1);
}

std::string Folder_Of(std::string_view path) {
  const std::string_view folder = Folder_Prefix(path);
  return folder.empty() ? std::string(".") : std::string(folder);
}

std::string Base_Of(std::string_view path) { return std::string(path.substr(Folder_Prefix(path).size())); }

// The text of the symbolic link at path; false with errno on failure.
bool Read_Link(const std::string& path, std::string& text) {
  text.resize(256);
  for (;;) {
    const ssize_t length = readlink(path.c_str(), text.data(), text.size());
    if (length < 0) return false;
    if (static_cast<std::size_t>(length) < text.size()) {
      text.resize(static_cast<std::size_t>(length));
      return true;
    }
    text.resize(text.size() * 2);  // possibly cut short: read again
  }
}

// A name ending in '/' can only be a folder, which a file cannot replace. The
// kernel never creates a file through such a name, so asking open() itself is
// harmless and gives exactly its error.
int Trailing_Slash_Error(const std::string& name) {
  const int descriptor = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, New_File_Mode);
  if (descriptor < 0) return errno;
  close(descriptor);
  return EISDIR;
}

struct TTarget {
  std::string Path;
  bool Exists = false;
  struct stat Status {};
};

// Follows symbolic links from path to the entry that a write through it would
// reach. Returns 0 or the errno that open() would give.
int Resolve(std::string path, TTarget& target) {
  for (int hop = 0;; ++hop) {
    // Also a link's text: open() follows the link, then meets the slash.
    if (path.ends_with('/')) return Trailing_Slash_Error(path);
    if (lstat(path.c_str(), &target.Status) != 0) {
      // ENOENT also for a missing folder: that shows when the new file is made.
      if (errno != ENOENT) return errno;
      target = {std::move(path), false, {}};
      return 0;
    }
    if (!S_ISLNK(target.Status.st_mode)) {
      target.Path = std::move(path);
      target.Exists = true;
      return 0;
    }
    if (hop == Max_Link_Hops) return ELOOP;
    std::string link;
    if (!Read_Link(path, link)) return errno;
    // A relative link is taken against the folder that holds the link.
    path = link.starts_with('/') ? std::move(link) : std::string(Folder_Prefix(path)).append(link);
  }
}

std::string Random_Suffix() {
  constexpr std::string_view Alphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::uint64_t bits = 0;
  if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) != sizeof bits) {
    static std::uint64_t counter = 0;  // early boot: uniqueness from pid and a count
    bits = (static_cast<std::uint64_t>(getpid()) << 20) ^ ++counter;
  }
  std::string suffix(6, '0');
  for (char& c : suffix) {
    c = Alphabet[bits % Alphabet.size()];
    bits /= Alphabet.size();
  }
  return suffix;
}

// Gives the new file the owner and group of the one it replaces; false where
// the system refuses (only root may give a file away, and only a member may
// give it a group), and the new file would then show other permissions.
bool Take_Owner(int descriptor, const struct stat& former) {
  struct stat status {};
  if (fstat(descriptor, &status) != 0) return false;
  if (status.st_uid == former.st_uid && status.st_gid == former.st_gid) return true;
  return fchown(descriptor, former.st_uid, former.st_gid) == 0;
}

// A folder that takes new names but never lets one go (chattr +a): a temporary
// file there could be neither renamed nor removed. statx reads the attribute
// also through a folder opened only as a path.
bool Append_Only(int folder) {
  struct statx status {};
  return statx(folder, "", AT_EMPTY_PATH, 0, &status) == 0 && (status.stx_attributes & STATX_ATTR_APPEND) != 0;
}

// A file that may only be appended to (chattr +a) can be neither emptied nor
// replaced: open() with O_TRUNC refuses it with EPERM, and so does a rename
// over it. 0 for any other file.
int Append_Only_Error(const std::string& path) {
  struct statx status {};
  const bool append_only = statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, 0, &status) == 0 &&
                           (status.stx_attributes & STATX_ATTR_APPEND) != 0;
  return append_only ? EPERM : 0;
}

// Waits until this descriptor alone may write the file: writers in place follow
// one another, each leaving a whole table. The lock belongs to the open file,
// so it ends with its close. A file system without locks is written unlocked.
void Lock_Whole(int descriptor) noexcept {
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  while (fcntl(descriptor, F_OFD_SETLKW, &whole) != 0 && errno == EINTR) {
  }
}

// Copies all of source into target from their starts and flushes it; target
// is emptied first. False on any failure.
bool Copy_Whole(int source, int target) noexcept {
  if (ftruncate(target, 0) != 0) return false;
  off_t offset = 0;
  ssize_t sent = 0;
  while ((sent = sendfile(target, source, &offset, Copy_Step)) > 0 || (sent < 0 && errno == EINTR)) {
  }
  return sent == 0 && fsync(target) == 0;
}

thread_local TLeftover_Notes* Leftover_Notes = nullptr;  // this thread's innermost collector

// Renames that a writable file may refuse: its folder's permission or sticky
// bit, a bind mount, another file system.
bool Rename_Refused(int error) { return error == EACCES || error == EPERM || error == EBUSY || error == EXDEV; }

// The attributes worth keeping of the file at path, copied to descriptor where
// the file system lets them; a refusal never fails the write. Other name
// spaces belong to the system (security labels, trusted.* for root).
void Copy_Attributes(const std::string& path, int descriptor) noexcept {
  std::string names(256, '\0');
  ssize_t length = 0;
  while ((length = llistxattr(path.c_str(), names.data(), names.size())) < 0 && errno == ERANGE)
    names.resize(names.size() * 2);
  if (length <= 0) return;
  names.resize(static_cast<std::size_t>(length));
  std::string value;
  for (std::size_t at = 0; at < names.size(); at += std::strlen(names.c_str() + at) + 1) {
    const std::string_view name(names.c_str() + at);
    if (!name.starts_with("user.") && name != Access_Acl) continue;
    const ssize_t size = lgetxattr(path.c_str(), name.data(), nullptr, 0);
    if (size < 0) continue;
    value.resize(static_cast<std::size_t>(size));
    const ssize_t read = lgetxattr(path.c_str(), name.data(), value.data(), value.size());
    if (read >= 0) fsetxattr(descriptor, name.data(), value.data(), static_cast<std::size_t>(read), 0);
  }
}

}  // namespace

TLeftover_Notes::TLeftover_Notes() noexcept : Outer(std::exchange(Leftover_Notes, this)) {}

TLeftover_Notes::~TLeftover_Notes() { Leftover_Notes = Outer; }

TReplace_File::TReplace_File(std::string_view file_name) : File_Name(file_name) {
  if (file_name.empty()) Raise_Create(File_Name, ENOENT);
  // The system's calls end a name at a NUL byte: another file would be written.
  if (file_name.find('\0') != std::string_view::npos) Raise_Create(File_Name, EINVAL);

  // stat() follows every link, also those in /proc that name an open pipe and
  // have no path to follow.
  struct stat named {};
  if (stat(File_Name.c_str(), &named) == 0 && Open_Special(named.st_mode)) return;
  TTarget target;
  if (const int error = Resolve(File_Name, target); error != 0) Raise_Create(File_Name, error);
  Target = std::move(target.Path);
  const auto& status = target.Status;
  if (target.Exists && S_ISDIR(status.st_mode)) Raise_Create(File_Name, EISDIR);
  if (target.Exists && Open_Special(status.st_mode)) return;
  // The rename below needs only the folder's permission; an existing file that
  // could not be opened for writing must still refuse, as it always did.
  if (target.Exists && faccessat(AT_FDCWD, Target.c_str(), W_OK, AT_EACCESS) != 0) Raise_Create(File_Name, errno);
  // Found only when the table was written, after the long work, otherwise.
  if (const int error = target.Exists ? Append_Only_Error(Target) : 0; error != 0) Raise_Create(File_Name, error);

  Open_Folder();
  // A new name in place of a file with other links would part it from them.
  if ((target.Exists && status.st_nlink > 1) || Append_Only(Folder)) {
    Prepare_In_Place(!target.Exists);
    return;
  }
  const int error = Create_Temporary(target.Exists ? Private_Mode : New_File_Mode);
  if (error != 0 && target.Exists && (error == EACCES || error == EPERM)) {
    Prepare_In_Place(false);
  } else if (error != 0) {
    Discard();
    Raise_Create(File_Name, error);
  } else if (target.Exists && !Take_Owner(Descriptor, status)) {
    Discard();
    Prepare_In_Place(false);
  } else {
    Mode = target.Exists ? TMode::Replace : TMode::Create;
    Former_Mode = status.st_mode & 07777;
  }
}

TReplace_File::~TReplace_File() { Discard(); }

// Opens a name that is not a regular file, a folder or missing, where writing
// in place is the only way; false for those three.
bool TReplace_File::Open_Special(unsigned mode) {
  if (S_ISSOCK(mode)) Raise_Create(File_Name, ENXIO);  // as open() refuses it
  // A table written over a disk would destroy it.
  if (S_ISBLK(mode)) Raise_Create(File_Name, ENOTSUP);
  if (S_ISFIFO(mode)) {
    // Opening a FIFO for writing waits for a reader; without one yet, the wait
    // comes at the first write, once the table is ready.
    Descriptor = open(File_Name.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (Descriptor < 0 && errno == ENXIO) {
      Mode = TMode::Direct_Reader;
      return true;
    }
    if (Descriptor < 0) Raise_Create(File_Name, errno);
    fcntl(Descriptor, F_SETFL, fcntl(Descriptor, F_GETFL) & ~O_NONBLOCK);
    return true;
  }
  if (!S_ISCHR(mode)) return false;
  Descriptor = open(File_Name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (Descriptor < 0) Raise_Create(File_Name, errno);
  return true;
}

// The folder is opened for reading, so that it can be flushed after the
// rename; a folder that may not be read still serves, unflushed.
void TReplace_File::Open_Folder() {
  const std::string folder = Folder_Of(Target);
  Folder = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (Folder < 0 && errno == EACCES) Folder = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (Folder < 0) Raise_Create(File_Name, errno);
}

// Creates a new file with an unused short name in the folder; a long target
// name therefore cannot make it too long. Its name is armed for removal before
// it exists. Returns 0 or the errno.
int TReplace_File::Create_Temporary(unsigned mode) {
  for (int attempt = 0; attempt < Max_Name_Tries; ++attempt) {
    Temporary = std::string(Temporary_Prefix).append(Random_Suffix());
    if (!Guard.Arm(Folder, Temporary)) {
      Temporary.clear();
      return EMFILE;
    }
    // Read as well, for a copy in place should the rename be refused.
    Descriptor = openat(Folder, Temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (Descriptor >= 0) return 0;
    const int error = errno;
    Guard.Disarm();
    Temporary.clear();
    if (error != EEXIST) return error;
  }
  return EEXIST;
}

// Writes into the file itself, made when create is set; it is truncated at the
// first write.
void TReplace_File::Prepare_In_Place(bool create) {
  if (Folder >= 0) close(std::exchange(Folder, -1));
  Descriptor = open(Target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | (create ? O_CREAT : 0), New_File_Mode);
  if (Descriptor < 0) Raise_Create(File_Name, errno);
  Mode = TMode::Direct_Empty;
}

// The steps that a direct mode waits with until the first write or, for an
// empty table, the commit.
void TReplace_File::Start_Direct() {
  if (Mode != TMode::Direct_Reader && Mode != TMode::Direct_Empty) return;
  const TMode waiting = std::exchange(Mode, TMode::Direct);
  if (waiting == TMode::Direct_Reader) {
    Descriptor = open(File_Name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (Descriptor < 0) {
      Failed = true;
      Raise_Create(File_Name, errno);
    }
  }
  if (waiting == TMode::Direct_Empty) {
    Lock_Whole(Descriptor);
    if (ftruncate(Descriptor, 0) != 0) Fail(errno);
    Emptied = true;
  }
}

// A new file that cannot be removed (a folder that lost its write permission
// meanwhile) is left with a note.
void TReplace_File::Discard() noexcept {
  // close() is not retried: Linux releases the descriptor even when it fails.
  if (Descriptor >= 0) close(std::exchange(Descriptor, -1));
  if (!Temporary.empty() && unlinkat(Folder, Temporary.c_str(), 0) != 0 && errno != ENOENT &&
      Leftover_Notes != nullptr) {
    const int error = errno;
    try {  // an allocation failure drops the note
      Leftover_Notes->Notes.push_back("the temporary file \"" + Temporary_Path() +
                                      "\" could not be removed: " + System_Text(error));
    } catch (...) {
    }
  }
  Guard.Disarm();
  Temporary.clear();
  if (Folder >= 0) close(std::exchange(Folder, -1));
}

// Every later write or commit raises the first failure again.
void TReplace_File::Fail(int error) {
  Failed = true;
  Failure_Error = error;
  throw Failure();
}

EWriteError TReplace_File::Failure() const { return EWriteError({File_Name, Failure_Error, Emptied}); }

void TReplace_File::Write(const char* data, std::size_t size) {
  if (Failed) throw Failure();
  Start_Direct();
  while (size > 0) {
    const ssize_t written = write(Descriptor, data, size);
    if (written < 0 && errno == EINTR) continue;
    // A write that writes nothing has no errno to give.
    if (written <= 0) Fail(written < 0 ? errno : 0);
    data += written;
    size -= static_cast<std::size_t>(written);
    Written += static_cast<std::uint64_t>(written);
  }
  // Only a hint: its failure, if real, shows at the flush in Commit.
  if (!Direct_Mode() && Written - Written_Back >= Write_Back_Step) {
    static_cast<void>(sync_file_range(Descriptor, static_cast<off_t>(Written_Back),
                                      static_cast<off_t>(Written - Written_Back), SYNC_FILE_RANGE_WRITE));
    Written_Back = Written;
  }
}

void TReplace_File::Commit() {
  if (Failed) throw Failure();
  Start_Direct();
  Failed = true;  // whatever happens below, the file takes no more writes
  if (Mode == TMode::Direct) return Finish_In_Place();
  if (Mode == TMode::Replace) Copy_Metadata();
  // Late write errors (a full disk, a network file system) surface here.
  if (fsync(Descriptor) != 0) throw EWriteError({File_Name, errno});
  Put_In_Place();
}

// The attributes first: setting an ACL changes the group bits, which the
// exact mode then sets again. The mode comes after the last write, which
// would clear setuid and setgid.
void TReplace_File::Copy_Metadata() {
  Copy_Attributes(Target, Descriptor);
  if (fchmod(Descriptor, Former_Mode) != 0) Raise_Create(File_Name, errno);
}

// Renames the new file over the name, both through the folder it was made in.
// Should the name no longer lead to that folder (moved away, or another folder
// put in its place), the commit fails rather than writing elsewhere.
void TReplace_File::Put_In_Place() {
  struct stat named {
  }, held{};
  if (stat(Folder_Of(Target).c_str(), &named) != 0) Raise_Create(File_Name, errno);
  if (fstat(Folder, &held) != 0 || named.st_dev != held.st_dev || named.st_ino != held.st_ino)
    Raise_Create(File_Name, ENOENT);
  if (renameat(Folder, Temporary.c_str(), Folder, Base_Of(Target).c_str()) != 0) {
    const int error = errno;
    if (!Rename_Refused(error) || faccessat(AT_FDCWD, Target.c_str(), W_OK, AT_EACCESS) != 0)
      Raise_Create(File_Name, error);
    Mode = TMode::Copy_Over;
    return Copy_In_Place();
  }
  Guard.Disarm();
  Temporary.clear();
  close(std::exchange(Descriptor, -1));
  // The rename itself reaches the disk only with its folder; without this a
  // power loss could bring the former file back after a reported success.
  // An O_PATH folder cannot be flushed (EBADF), and some file systems flush none.
  // A failed flush is still an error: the new file is in place and the former
  // one gone, but a power loss could bring it back.
  const bool flushed = fsync(Folder) == 0 || errno == EBADF || errno == EINVAL;
  const int error = flushed ? 0 : errno;
  Discard();
  if (!flushed) throw EWriteError({File_Name, error});
}

// The rename was refused but the file may be written: the new content is
// copied over the former one, and the new file removed. From the truncation
// until the copy is on disk, the new file is the only whole table: no ending
// signal may remove it, and a failed copy keeps it and names it.
void TReplace_File::Copy_In_Place() {
  const int target = open(Target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (target < 0) Raise_Create(File_Name, errno);
  Lock_Whole(target);  // before the hold: a signal still ends a long wait
  TEnding_Signals_Held held;
  bool copied = Copy_Whole(Descriptor, target);
  int cause = copied ? 0 : errno;
  if (close(target) != 0 && copied) {
    copied = false;
    cause = errno;
  }
  if (copied) {
    held.Release();
    return Discard();
  }
  const EWriteError error({File_Name, cause, true}, Temporary_Path());
  Guard.Disarm();
  Temporary.clear();
  held.Release(error.Message());
  Discard();
  throw error;
}

// The new file's name as the user can use it: the target's folder as it was
// reached, and the new file's name in it.
std::string TReplace_File::Temporary_Path() const { return std::string(Folder_Prefix(Target)).append(Temporary); }

// A file written in place: only a regular file has anything to flush.
void TReplace_File::Finish_In_Place() {
  struct stat status {};
  const bool regular = fstat(Descriptor, &status) == 0 && S_ISREG(status.st_mode);
  const bool flushed = !regular || fsync(Descriptor) == 0;
  int error = flushed ? 0 : errno;
  const bool closed = close(std::exchange(Descriptor, -1)) == 0 || !regular;
  if (!closed && flushed) error = errno;
  if (!flushed || !closed) throw EWriteError({File_Name, error, Emptied});
}

}  // namespace platform
