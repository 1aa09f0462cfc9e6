#include "runtime/posix/directory_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace quill {

namespace {

// A directory whose names are kept: as it was when they were read.
struct KnownDirectory {
  dev_t device = 0;
  ino_t inode = 0;
  struct timespec modified {};
  struct timespec changed {};
  bool stale = false;  // read again since, or its read failed: these names answer for nothing
};

// The names kept, of every directory read this run. Their room grows with
// the names read (a directory of a million files takes what its names
// need), so that each directory is read once however big it is; where the
// system has no more memory, the look fails (ENOMEM) and refuses, as every
// failed look does.
//
// Each name in the pool: its directory's number (4 bytes), its length (1),
// its bytes. The index finds a name by its directory and its letters in
// lower case, so that a look costs the same however many files the
// directory holds; it is kept at most half full.
struct DirectoryNames {
  KnownDirectory* known = nullptr;
  std::uint32_t knownCount = 0;
  std::uint32_t knownRoom = 0;
  std::uint8_t* pool = nullptr;
  std::size_t used = 0;
  std::size_t poolRoom = 0;
  // Where a name starts in the pool, plus 1; 0 for an empty slot.
  std::uint32_t* index = nullptr;
  std::size_t indexSlots = 0;  // a power of two, or 0 before the first name
  std::size_t indexed = 0;

  DirectoryNames() = default;
  DirectoryNames(const DirectoryNames&) = delete;
  DirectoryNames& operator=(const DirectoryNames&) = delete;
  // Given back as the process ends, so that nothing is left for a memory
  // checker to count.
  ~DirectoryNames() {
    std::free(known);
    std::free(pool);
    std::free(index);
  }
};
DirectoryNames names;  // zeroed memory: nothing is made before a name is read

constexpr std::size_t EntryHead = 5;
constexpr std::size_t FirstIndexSlots = 1024;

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
long KnownNumber(const struct stat& status) {
  for (std::uint32_t i = 0; i < names.knownCount; ++i) {
    const KnownDirectory& known = names.known[i];
    if (!known.stale && known.device == status.st_dev && known.inode == status.st_ino &&
        SameTime(known.modified, status.st_mtim) && SameTime(known.changed, status.st_ctim)) {
      return i;
    }
  }
  return -1;
}

std::uint32_t DirectoryOf(const std::uint8_t* entry) {
  std::uint32_t directory = 0;
  std::memcpy(&directory, entry, sizeof directory);
  return directory;
}

std::size_t Slot(std::uint32_t directory, const char* name, std::size_t length) {
  std::uint32_t hash = 2166136261u ^ directory;
  for (std::size_t i = 0; i < length; ++i) {
    hash = (hash ^ static_cast<std::uint8_t>(AsciiLower(name[i]))) * 16777619u;
  }
  return hash & (names.indexSlots - 1);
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
void LookThroughKnown(std::uint32_t directory, Matches& matches) {
  if (names.indexSlots == 0) return;
  for (std::size_t slot = Slot(directory, matches.component, matches.length);
       names.index[slot] != 0; slot = (slot + 1) & (names.indexSlots - 1)) {
    const std::uint8_t* entry = names.pool + names.index[slot] - 1;
    if (DirectoryOf(entry) != directory) continue;
    matches.Look(reinterpret_cast<const char*>(entry + EntryHead), entry[4]);
  }
}

// Puts the name that starts at `at` in the pool into the index.
void Index(std::size_t at) {
  const std::uint8_t* entry = names.pool + at;
  std::size_t slot =
      Slot(DirectoryOf(entry), reinterpret_cast<const char*>(entry + EntryHead), entry[4]);
  while (names.index[slot] != 0) slot = (slot + 1) & (names.indexSlots - 1);
  names.index[slot] = static_cast<std::uint32_t>(at + 1);
  ++names.indexed;
}

// Room in the index for one more name: twice the slots, and every name of
// a directory still known put in again. False where there is no memory.
bool IndexRoomForOneMore() {
  if ((names.indexed + 1) * 2 <= names.indexSlots) return true;
  const std::size_t slots = names.indexSlots == 0 ? FirstIndexSlots : names.indexSlots * 2;
  auto* index = static_cast<std::uint32_t*>(std::calloc(slots, sizeof(std::uint32_t)));
  if (index == nullptr) return false;
  std::free(names.index);
  names.index = index;
  names.indexSlots = slots;
  names.indexed = 0;
  for (std::size_t at = 0; at < names.used; at += EntryHead + names.pool[at + 4]) {
    if (!names.known[DirectoryOf(names.pool + at)].stale) Index(at);
  }
  return true;
}

// `items` grown to room for at least `needed` of them; false where there is
// no memory (what it held stays).
template <typename T, typename Count>
bool Grow(T*& items, Count& room, std::size_t needed) {
  if (needed <= room) return true;
  std::size_t grown = room == 0 ? 64 : static_cast<std::size_t>(room) * 2;
  while (grown < needed) grown *= 2;
  if (grown > SIZE_MAX / sizeof(T) || static_cast<Count>(grown) != grown) return false;
  void* moved = std::realloc(items, grown * sizeof(T));
  if (moved == nullptr) return false;
  items = static_cast<T*>(moved);
  room = static_cast<Count>(grown);
  return true;
}

// Keeps one more name of directory number `directory`; false where there is
// no memory for it. (A name longer than a byte can count is no DOS name:
// not kept, and never looked for.)
bool Keep(std::uint32_t directory, const char* name, std::size_t length) {
  if (length > 255) return true;
  if (names.used + EntryHead + length >= UINT32_MAX) return false;
  if (!Grow(names.pool, names.poolRoom, names.used + EntryHead + length)) return false;
  if (!IndexRoomForOneMore()) return false;
  std::uint8_t* entry = names.pool + names.used;
  std::memcpy(entry, &directory, sizeof directory);
  entry[4] = static_cast<std::uint8_t>(length);
  std::memcpy(entry + EntryHead, name, length);
  Index(names.used);
  names.used += EntryHead + length;
  return true;
}

// Reads every entry of the directory open on `listing`, keeping each name
// as directory number `directory` (until memory runs out: `kept` false);
// 0, or the errno of the read that failed. The entries are read with
// getdents64 itself: readdir takes its ENOENT for the end of the
// directory, and a read cut short would then seem complete.
int ReadEntries(int listing, std::uint32_t directory, Matches& matches, bool& kept) {
  alignas(dirent64) char block[32768];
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

// Reads the directory open on `listing`, known as `status` tells, and keeps
// its names under a number of its own; 0 or the errno that failed (ENOMEM
// where there is no room for its names).
int ReadAndKeep(int listing, const struct stat& status, Matches& matches) {
  if (!Grow(names.known, names.knownRoom, std::size_t{names.knownCount} + 1)) return ENOMEM;
  const std::uint32_t directory = names.knownCount++;
  // (No look is made while it is read.) A read that fails leaves names
  // that answer for nothing.
  names.known[directory] = {status.st_dev, status.st_ino, status.st_mtim, status.st_ctim, false};
  bool kept = true;
  int failedErrno = ReadEntries(listing, directory, matches, kept);
  if (failedErrno == 0 && !kept) failedErrno = ENOMEM;
  names.known[directory].stale = failedErrno != 0;
  return failedErrno;
}

}  // namespace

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

void ForgetDirectoryNames() {
  // Only what was kept is cleared: a run that read no directory pays nothing.
  if (names.indexed > 0) std::memset(names.index, 0, names.indexSlots * sizeof(std::uint32_t));
  names.indexed = 0;
  names.used = 0;
  names.knownCount = 0;
}

NameLook FindEntry(const char* directory, const char* component, std::size_t length, char* out,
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
    return noDirectory && !start ? NameLook::PathMissing : NameLook::Failed;
  }
  // The directory as it is now, taken before its names are read: a change
  // while they are read gives it other times, and it is read again.
  struct stat status {};
  if (fstat(listing, &status) != 0) {
    failedErrno = errno;
    close(listing);
    return NameLook::Failed;
  }
  Matches matches{component, length};
  failedErrno = 0;
  const long known = KnownNumber(status);
  if (known >= 0) LookThroughKnown(static_cast<std::uint32_t>(known), matches);
  // Kept names alone never say that a name is absent (or ambiguous): where
  // the directory's times tick in seconds, a file made in the same tick as
  // the last change leaves them as they were. The directory is read again,
  // and its old names are no longer its own.
  const bool readAgain = known >= 0 && matches.count != 1;
  if (readAgain) {
    names.known[known].stale = true;
    matches = Matches{component, length};
  }
  if (known < 0 || readAgain) failedErrno = ReadAndKeep(listing, status, matches);
  close(listing);
  if (failedErrno != 0) return NameLook::Failed;
  if (matches.count != 1 || length >= room) return NameLook::FileMissing;
  std::memcpy(out, matches.found, length);
  return NameLook::Found;
}

}  // namespace quill
