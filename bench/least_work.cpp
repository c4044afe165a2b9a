/*
 * least_work: the least a catalogue in VORN's order must do, on one thread,
 * as a yardstick: each directory read once with getdents64, its names
 * sorted bytewise, one fstatat per entry, and one buffered line per entry
 * ("size mtime path"); directories visited in ascending order of their
 * full paths with "\" between the steps, as VORN's pending list orders them.
 *
 *   least_work ROOT > FILE
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// A pending directory: its path from the root with "\" between the steps
// (the order), and the host path to open.
struct Pending {
  std::string key;
  std::string host;
  bool operator<(const Pending& other) const { return key < other.key; }
};

void ReadNames(int fd, std::vector<std::string>& names) {
  names.clear();
  alignas(8) static char buffer[1 << 16];
  for (;;) {
    const ssize_t got = getdents64(fd, buffer, sizeof buffer);
    if (got <= 0)
      break;
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      at += entry->d_reclen;
      if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
        names.emplace_back(entry->d_name);
    }
  }
  std::sort(names.begin(), names.end());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: least_work ROOT\n");
    return 2;
  }
  static char out_buffer[1 << 16];
  std::setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);
  std::set<Pending> pending = {{"\\", argv[1]}};
  std::vector<std::string> names;
  while (!pending.empty()) {
    const Pending here = *pending.begin();
    pending.erase(pending.begin());
    const int fd = open(here.host.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
      continue;
    ReadNames(fd, names);
    for (const std::string& name : names) {
      struct stat entry {};
      if (fstatat(fd, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
        continue;
      const std::string key = here.key.size() > 1 ? here.key + "\\" + name : "\\" + name;
      std::printf("%lld %lld %s\n", static_cast<long long>(entry.st_size),
                  static_cast<long long>(entry.st_mtim.tv_sec), key.c_str());
      if (S_ISDIR(entry.st_mode))
        pending.insert({key, here.host + "/" + name});
    }
    close(fd);
  }
  return 0;
}
