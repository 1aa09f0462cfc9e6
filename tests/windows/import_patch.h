// A Win32 function replaced for this test program alone: the slot of its
// import table that its calls go through points at a stand-in while the
// patch lives, so that a test can make a system call end as the system (or
// the control handler) would make it end, without a share that hangs or a
// console that cannot be waited on.
#pragma once

namespace quill::testing {

class ImportPatch {
 public:
  /// Replaces the import of `function` (by name, from whichever DLL) in the
  /// test program with `standIn`; patched() tells whether one was found.
  ImportPatch(const char* function, void* standIn);
  ~ImportPatch();
  ImportPatch(const ImportPatch&) = delete;
  ImportPatch& operator=(const ImportPatch&) = delete;

  bool patched() const { return slot_ != nullptr; }
  /// The function itself, for a stand-in that calls through.
  void* original() const { return original_; }

 private:
  void** slot_ = nullptr;
  void* original_ = nullptr;
};

}  // namespace quill::testing
