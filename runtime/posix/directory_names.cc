#include "runtime/posix/directory_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quill {

namespace {

// A directory whose names are kept: as it was when they were read.
struct KnownDirectory {
  dev_t device = 0;
  ino_t inode = 0;
  struct timespec modified {};
  struct timespec changed {};
  bool stale = false;  // read again since: these names are not its own
};

constexpr int MaxKnownDirectories = 32;
// Room for the names of a directory of some 20,000 files; the names of one
// that does not fit are not kept, and it is read each time.
constexpr std::size_t NameRoomBytes = std::size_t{256} * 1024;
// The index of the names kept, by the directory and the name in lower
// case: a look costs the same however many files the directory holds. Kept
// at most half full.
constexpr std::size_t IndexSlots = 65536;
constexpr std::size_t MaxIndexedNames = IndexSlots / 2;

struct DirectoryNames {
  KnownDirectory known[MaxKnownDirectories];
  int knownCount = 0;
  // Each name: its directory's number, its length, its bytes.
  std::uint32_t used = 0;
  std::uint8_t pool[NameRoomBytes];
  // Where a name starts in the pool, plus 1; 0 for an empty slot.
  std::uint32_t index[IndexSlots];
  std::uint32_t indexed = 0;
};
DirectoryNames names;  // zeroed memory, not the executable's data

// Whether the directory `path` (which the DOS reading gives with a slash
// at its end) is a symbolic link whose target is missing; a look that fails
// does not know it to be one.
bool IsDanglingLink(const char* path) {
  char link[4096];
  std::size_t length = std::strlen(path);
  while (length > 1 && path[length - 1] == '/') --length;
  if (length >= sizeof link) return false;
  std::memcpy(link, path, length);
  link[length] = '\0';
  struct stat status {};
  return lstat(link, &status) == 0 && S_ISLNK(status.st_mode) && stat(link, &status) != 0 &&
         errno == ENOENT;
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameIgnoringCase(const char* entry, std::size_t entryLength, const char* component,
                      std::size_t length) {
  if (entryLength != length) return false;
  for (std::size_t i = 0; i < length; ++i) {
    if (AsciiLower(entry[i]) != AsciiLower(component[i])) return false;
  }
  return true;
}

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The number of the directory whose names are kept as it is now; -1.
int Known(const struct stat& status) {
  for (int i = 0; i < names.knownCount; ++i) {
    const KnownDirectory& known = names.known[i];
    if (!known.stale && known.device == status.st_dev && known.inode == status.st_ino &&
        SameTime(known.modified, status.st_mtim) && SameTime(known.changed, status.st_ctim)) {
      return i;
    }
  }
  return -1;
}

std::size_t Slot(int directory, const char* name, std::size_t length) {
  std::uint32_t hash = 2166136261u ^ static_cast<std::uint32_t>(directory);
  for (std::size_t i = 0; i < length; ++i) {
    hash = (hash ^ static_cast<std::uint8_t>(AsciiLower(name[i]))) * 16777619u;
  }
  return hash & (IndexSlots - 1);
}

// The matches of the component among the names it is shown.
struct Matches {
  const char* component;
  std::size_t length;
  int count = 0;
  char found[256] = {};

  void Look(const char* name, std::size_t nameLength) {
    if (length >= sizeof found || !SameIgnoringCase(name, nameLength, component, length)) return;
    if (++count == 1) std::memcpy(found, name, length);
  }
};

// Every kept name of `directory` that matches the component in any case
// shares its slot's run.
void LookThroughKnown(int directory, Matches& matches) {
  for (std::size_t slot = Slot(directory, matches.component, matches.length);
       names.index[slot] != 0; slot = (slot + 1) & (IndexSlots - 1)) {
    const std::uint8_t* entry = names.pool + names.index[slot] - 1;
    if (entry[0] != directory) continue;
    matches.Look(reinterpret_cast<const char*>(entry + 2), entry[1]);
  }
}

// Puts the name that starts at `at` in the pool into the index.
void Index(std::uint32_t at) {
  const std::uint8_t* entry = names.pool + at;
  std::size_t slot = Slot(entry[0], reinterpret_cast<const char*>(entry + 2), entry[1]);
  while (names.index[slot] != 0) slot = (slot + 1) & (IndexSlots - 1);
  names.index[slot] = at + 1;
  ++names.indexed;
}

// Keeps one more name of directory number `directory`; false when it does
// not fit.
bool Keep(int directory, const char* name, std::size_t length) {
  if (length > 255 || names.used + length + 2 > NameRoomBytes || names.indexed >= MaxIndexedNames) {
    return false;
  }
  std::uint8_t* entry = names.pool + names.used;
  entry[0] = static_cast<std::uint8_t>(directory);
  entry[1] = static_cast<std::uint8_t>(length);
  std::memcpy(entry + 2, name, length);
  Index(names.used);
  names.used += static_cast<std::uint32_t>(length) + 2;
  return true;
}

// Takes back the names kept from `first` on (the last directory's, whose
// read did not complete or did not fit): the index is made again from the
// names before them, so that no run of slots is cut short.
void KeepOnlyUpTo(std::uint32_t first) {
  for (std::uint32_t& slot : names.index) slot = 0;
  names.indexed = 0;
  names.used = first;
  for (std::uint32_t at = 0; at < first; at += static_cast<std::uint32_t>(names.pool[at + 1]) + 2) {
    Index(at);
  }
}

// Reads every entry of the directory open on `listing`, keeping the names
// as directory number `directory` while they fit; 0, or the errno of the
// read that failed. The entries are read with getdents64 itself: readdir
// takes its ENOENT for the end of the directory, and a read cut short would
// then seem complete.
int ReadEntries(int listing, int directory, Matches& matches, bool& kept) {
  alignas(dirent64) char block[8192];
  for (;;) {
    const ssize_t filled = getdents64(listing, block, sizeof block);
    if (filled == 0) return 0;
    if (filled < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    for (ssize_t at = 0; at < filled;) {
      const auto* entry = reinterpret_cast<const dirent64*>(block + at);
      at += entry->d_reclen;
      const std::size_t length = std::strlen(entry->d_name);
      matches.Look(entry->d_name, length);
      if (kept) kept = Keep(directory, entry->d_name, length);
    }
  }
}

}  // namespace

void ForgetDirectoryNames() {
  names.knownCount = 0;
  KeepOnlyUpTo(0);
}

EntryLook FindEntry(const char* directory, const char* component, std::size_t length, char* out,
                    std::size_t room, int& failedErrno) {
  const int listing = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
  if (listing < 0) {
    // The DOS reading opens only directories that are there: the current
    // one, the root, or an entry it found in the one before. A found entry
    // that is a file is no directory (ENOTDIR), nor is a link whose target
    // is missing (ENOENT); any other answer, and an answer that "." or "/"
    // is missing, contradicts what was seen, and cannot tell either way.
    failedErrno = errno;
    const bool start = std::strcmp(directory, ".") == 0 || std::strcmp(directory, "/") == 0;
    const bool noDirectory =
        failedErrno == ENOTDIR || (failedErrno == ENOENT && IsDanglingLink(directory));
    return noDirectory && !start ? EntryLook::NoDirectory : EntryLook::Failed;
  }
  // The directory as it is now, taken before its names are read: a change
  // while they are read gives it other times, and it is read again.
  struct stat status {};
  if (fstat(listing, &status) != 0) {
    failedErrno = errno;
    close(listing);
    return EntryLook::Failed;
  }
  Matches matches{component, length};
  failedErrno = 0;
  const int known = Known(status);
  if (known >= 0) LookThroughKnown(known, matches);
  // Kept names alone never say that a name is absent (or ambiguous): where
  // the directory's times tick in seconds, a file made in the same tick as
  // the last change leaves them as they were. The directory is read again,
  // and its old names are no longer its own.
  if (known >= 0 && matches.count != 1) {
    names.known[known].stale = true;
    matches = Matches{component, length};
  }
  if (known < 0 || names.known[known].stale) {
    const int directory = names.knownCount;
    const std::uint32_t first = names.used;
    bool kept = directory < MaxKnownDirectories;
    failedErrno = ReadEntries(listing, directory, matches, kept);
    if (kept && failedErrno == 0) {
      names.known[names.knownCount++] = {status.st_dev, status.st_ino, status.st_mtim,
                                         status.st_ctim, false};
    } else if (names.used != first) {
      KeepOnlyUpTo(first);
    }
  }
  close(listing);
  if (failedErrno != 0) return EntryLook::Failed;
  if (matches.count != 1 || length >= room) return EntryLook::NotFound;
  std::memcpy(out, matches.found, length);
  return EntryLook::Found;
}

}  // namespace quill
