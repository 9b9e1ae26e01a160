// The physical floor of a safe replacement: writes the bytes of a prepared
// file to a new file beside the target, flushes it, renames it over the target
// and flushes the folder, as quarnel-cli replaces its file, but with nothing
// to compute. The prepared file is mapped, so its bytes are ready.
//
//   safe_write PREPARED TARGET
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>

namespace {

constexpr std::size_t Block = std::size_t{1} << 18;            // bytes a write, as quarnel-cli writes
constexpr std::size_t Write_Back_Step = std::size_t{2} << 20;  // bytes between two starts of write-back

bool Write_All(int descriptor, const char* data, std::size_t size) {
  std::size_t written_back = 0;
  for (std::size_t done = 0; done < size;) {
    const ssize_t written = write(descriptor, data + done, std::min(Block, size - done));
    if (written <= 0) return false;
    done += static_cast<std::size_t>(written);
    if (done - written_back >= Write_Back_Step) {
      sync_file_range(descriptor, static_cast<off_t>(written_back), static_cast<off_t>(done - written_back),
                      SYNC_FILE_RANGE_WRITE);
      written_back = done;
    }
  }
  return true;
}

std::string Folder_Of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: safe_write PREPARED TARGET\n");
    return 2;
  }
  const std::string target = argv[2];
  const int source = open(argv[1], O_RDONLY | O_CLOEXEC);
  struct stat status {};
  if (source < 0 || fstat(source, &status) != 0) return 1;
  const auto size = static_cast<std::size_t>(status.st_size);
  void* bytes = size == 0 ? nullptr : mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, source, 0);
  if (bytes == MAP_FAILED) return 1;

  const std::string folder = Folder_Of(target);
  const std::string temporary = folder + "/.safe_write-new";
  const int descriptor = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (descriptor < 0 || !Write_All(descriptor, static_cast<const char*>(bytes), size)) return 1;
  if (fchmod(descriptor, 0644) != 0 || fsync(descriptor) != 0 || close(descriptor) != 0) return 1;
  if (rename(temporary.c_str(), target.c_str()) != 0) return 1;
  const int folder_descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_descriptor < 0 || fsync(folder_descriptor) != 0) return 1;
  close(folder_descriptor);
  return 0;
}
