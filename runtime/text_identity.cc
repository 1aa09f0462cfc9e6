#include "runtime/text_file.h"

#include "runtime/text_file_internal.h"

namespace quill {

namespace {

// The rule of every guard that keeps one file from harming another, stated
// once: a look that fails cannot tell the two apart, so they count as the
// same file. The look's error (a failure's is never None, files.h) is left
// pending for the guard's refusal to report, and the answer is "may be".
bool Undecided(DosError lookError) {
  SetIoError(lookError);
  return true;
}

// The identity of an open file, looked up once while it stays open.
DosError KnowIdentity(TextFile& file) {
  if (file.identityKnown) return DosError::None;
  const DosError error = IdentifyOpenFile(file.handle, file.identity);
  if (error == DosError::None) file.identityKnown = true;
  return error;
}

// A file open on a descriptor of its own (not the console's device); one
// that is not open is no file for another to be.
bool IsOpenFile(const TextFile& file) {
  return file.mode != FileMode::Closed && file.output == nullptr && file.handle != NoFileHandle;
}

}  // namespace

bool MayBeSameFile(TextFile& a, TextFile& b) {
  if (pendingIoResult != DosError::None) return true;
  if (!IsOpenFile(a) || !IsOpenFile(b)) return false;
  if (const DosError error = KnowIdentity(a); error != DosError::None) return Undecided(error);
  if (const DosError error = KnowIdentity(b); error != DosError::None) return Undecided(error);
  return a.identity == b.identity;
}

bool MayBeStandardOutput(TextFile& file) {
  if (pendingIoResult != DosError::None) return true;
  if (!IsOpenFile(file)) return false;
  if (file.standardStream && file.mode == FileMode::Writing) return true;
  if (const DosError error = KnowIdentity(file); error != DosError::None) return Undecided(error);
  FileIdentity output;
  if (const DosError error = IdentifyOpenFile(StandardOutputHandle(), output);
      error != DosError::None) {
    return Undecided(error);
  }
  return output == file.identity;
}

bool MayBeNamedFile(TextFile& file, ByteView name) {
  if (pendingIoResult != DosError::None) return true;
  if (!IsOpenFile(file)) return false;
  if (const DosError error = KnowIdentity(file); error != DosError::None) return Undecided(error);
  char path[MaxFileNameLength + 1];
  CopyName(name, path);
  FileIdentity named;
  const NamedFileLook look = IdentifyNamedFile(path, named);
  // No file of that name: nothing that the open of the name could read.
  if (IsMissing(look.look)) return false;
  if (look.look == NameLook::Failed) return Undecided(look.error);
  return named == file.identity;
}

}  // namespace quill
