#include "runtime/text_file.h"

#include "runtime/text_file_internal.h"

namespace quill {

namespace {

// Looks up the identity of an open file once while it stays open. A file
// whose identity cannot be told might be any other: the checks that need it
// fail closed, with the error of the failed look left pending.
bool KnowIdentity(TextFile& file) {
  if (file.identityKnown) return true;
  const DosError error = IdentifyOpenFile(file.handle, file.identity);
  if (error != DosError::None) {
    SetIoError(error);
    return false;
  }
  file.identityKnown = true;
  return true;
}

bool IsOpenFile(const TextFile& file) {
  return pendingIoResult == DosError::None && file.mode != FileMode::Closed &&
         file.output == nullptr;
}

}  // namespace

bool IsSameFile(TextFile& a, TextFile& b) {
  if (!IsOpenFile(a) || !IsOpenFile(b)) return false;
  return KnowIdentity(a) && KnowIdentity(b) && a.identity == b.identity;
}

bool IdentifyOpenText(TextFile& file, FileIdentity& identity) {
  if (!IsOpenFile(file) || !KnowIdentity(file)) return false;
  identity = file.identity;
  return true;
}

bool IsOnStandardStream(TextFile& file) {
  if (!IsOpenFile(file)) return false;
  if (file.standardStream) return true;
  if (!KnowIdentity(file)) return false;
  for (const FileHandle stream : {StandardInputHandle(), StandardOutputHandle()}) {
    FileIdentity identity;
    // A stream that cannot be looked at is no file that this one could be.
    if (IdentifyOpenFile(stream, identity) == DosError::None && identity == file.identity) {
      return true;
    }
  }
  return false;
}

bool IdentifyName(ByteView name, FileIdentity& identity) {
  char path[MaxFileNameLength + 1];
  CopyName(name, path);
  return IdentifyNamedFile(path, identity);
}

}  // namespace quill
