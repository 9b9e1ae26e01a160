#include "platform/replace_file.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/errors.hpp"

namespace platform {

namespace {

constexpr int Max_Link_Hops = 40;  // the kernel's own limit before ELOOP
constexpr int Max_Name_Tries = 100;
constexpr mode_t New_File_Mode = 0666;  // narrowed by the umask, as for any new file
constexpr std::string_view Temporary_Prefix = ".quarnel-";
constexpr std::uint64_t Write_Back_Step = 8u << 20;  // bytes between two starts of write-back

std::string System_Text(int error) {
  char buffer[256];
  return strerror_r(error, buffer, sizeof buffer);  // GNU form: returns the text to use
}

[[noreturn]] void Raise_Create(std::string_view file_name, int error) {
  throw EFCreateError(file_name, System_Text(error));
}

// The folder part of a path with its final '/', or "" for a bare name.
std::string_view Folder_Prefix(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash + 1);
}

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

// Creates a new file with an unused short name in folder; a long target name
// therefore cannot make it too long. Returns -1 with errno on failure.
int Open_Temporary(int folder, std::string& name) {
  for (int attempt = 0; attempt < Max_Name_Tries; ++attempt) {
    name = std::string(Temporary_Prefix).append(Random_Suffix());
    const int descriptor = openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, New_File_Mode);
    if (descriptor >= 0 || errno != EEXIST) return descriptor;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

TReplace_File::TReplace_File(std::string_view file_name) : File_Name(file_name) {
  if (file_name.empty()) Raise_Create(File_Name, ENOENT);
  // The system's calls end a name at a NUL byte: another file would be written.
  if (file_name.find('\0') != std::string_view::npos) Raise_Create(File_Name, EINVAL);

  TTarget target;
  if (const int error = Resolve(File_Name, target); error != 0) Raise_Create(File_Name, error);
  Target = std::move(target.Path);
  const auto& status = target.Status;
  if (target.Exists && S_ISDIR(status.st_mode)) Raise_Create(File_Name, EISDIR);
  if (target.Exists && !S_ISREG(status.st_mode)) {
    Descriptor = open(Target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, New_File_Mode);
    if (Descriptor < 0) Raise_Create(File_Name, errno);
    return;
  }
  // The rename below needs only the folder's permission; an existing file that
  // could not be opened for writing must still refuse, as it always did.
  if (target.Exists && faccessat(AT_FDCWD, Target.c_str(), W_OK, AT_EACCESS) != 0) Raise_Create(File_Name, errno);

  // The temporary file is reached through its folder, not by its path: were
  // the folder renamed meanwhile, the file would still be found and removed.
  const std::string folder(Folder_Prefix(Target));
  Folder = open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (Folder < 0) Raise_Create(File_Name, errno);
  Descriptor = Open_Temporary(Folder, Temporary);
  if (Descriptor < 0) {
    const int error = errno;
    Temporary.clear();
    Discard();
    Raise_Create(File_Name, error);
  }
  if (target.Exists && fchmod(Descriptor, status.st_mode & 07777) != 0) {
    const int error = errno;
    Discard();
    Raise_Create(File_Name, error);
  }
  // Keeping the owner is allowed only to root (or for a group one belongs to);
  // otherwise the new file is the writer's, as a newly created one would be.
  if (target.Exists && (status.st_uid != geteuid() || status.st_gid != getegid()))
    static_cast<void>(fchown(Descriptor, status.st_uid, status.st_gid) == 0);  // best effort
}

TReplace_File::~TReplace_File() { Discard(); }

void TReplace_File::Discard() noexcept {
  // close() is not retried: Linux releases the descriptor even when it fails.
  if (Descriptor >= 0) close(std::exchange(Descriptor, -1));
  if (!Temporary.empty()) unlinkat(Folder, Temporary.c_str(), 0);
  Temporary.clear();
  if (Folder >= 0) close(std::exchange(Folder, -1));
}

void TReplace_File::Reserve(std::uint64_t bytes) {
  if (Failed) throw EWriteError();
  // A device or FIFO written in place has no room to set aside.
  if (Temporary.empty() || bytes == 0) return;
  // fallocate rather than posix_fallocate, which writes zeros where the file
  // system cannot reserve; FALLOC_FL_KEEP_SIZE, so that only written bytes
  // ever count as the file's content.
  if (fallocate(Descriptor, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(Written), static_cast<off_t>(bytes)) == 0) return;
  if (errno == EOPNOTSUPP || errno == ENOSYS || errno == EINTR) return;
  Failed = true;
  throw EWriteError();
}

void TReplace_File::Write(const char* data, std::size_t size) {
  if (Failed) throw EWriteError();
  while (size > 0) {
    const ssize_t written = write(Descriptor, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      Failed = true;
      throw EWriteError();
    }
    data += written;
    size -= static_cast<std::size_t>(written);
    Written += static_cast<std::uint64_t>(written);
  }
  // Only a hint: its failure, if real, shows at the flush in Commit.
  if (!Temporary.empty() && Written - Written_Back >= Write_Back_Step) {
    static_cast<void>(sync_file_range(Descriptor, static_cast<off_t>(Written_Back),
                                      static_cast<off_t>(Written - Written_Back), SYNC_FILE_RANGE_WRITE));
    Written_Back = Written;
  }
}

void TReplace_File::Commit() {
  if (Failed || Descriptor < 0) throw EWriteError();
  Failed = true;  // whatever happens below, the file takes no more writes
  // A device or FIFO written in place has nothing to flush or rename.
  if (Temporary.empty()) {
    close(std::exchange(Descriptor, -1));
    return;
  }
  // Late write errors (a full disk, a network file system) surface here.
  if (fsync(Descriptor) != 0 || close(std::exchange(Descriptor, -1)) != 0) throw EWriteError();
  // The name is taken as given at this moment: if its folder is gone, the
  // rename fails rather than writing elsewhere.
  if (renameat(Folder, Temporary.c_str(), AT_FDCWD, Target.c_str()) != 0) Raise_Create(File_Name, errno);
  Temporary.clear();
  Discard();
}

}  // namespace platform
