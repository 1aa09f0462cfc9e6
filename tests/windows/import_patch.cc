/*
 * Walks the running executable's import descriptors to find the slot a named function is called
 * through, swaps the pointer there, and puts it back on destruction. Calls made from other modules
 * go through their own tables and are unaffected.
 */
#include "tests/windows/import_patch.h"

#include <windows.h>

#include <cstdint>
#include <cstring>

namespace quill::testing {

namespace {

// The import address table's slot for `function` in the program's own
// image, found by the names its import descriptors give.
void** FindImportSlot(const char* function) {
  auto* base = reinterpret_cast<std::uint8_t*>(GetModuleHandleW(nullptr));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (imports.VirtualAddress == 0) return nullptr;
  for (auto* descriptor =
           reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
       descriptor->Name != 0; ++descriptor) {
    const auto* names =
        reinterpret_cast<const IMAGE_THUNK_DATA*>(base + descriptor->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + descriptor->FirstThunk);
    // Both arrays run in parallel: the loader overwrites the slots with addresses, so names are
    // read from the other array, where entry 3 names slot 3's function.
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      // An import by ordinal holds a number, not an offset to a name.
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* byName =
          reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) == 0) {
        return reinterpret_cast<void**>(&slots->u1.Function);
      }
    }
  }
  return nullptr;
}

void WriteSlot(void** slot, void* value) {
  DWORD oldProtection = 0;
  // The loaded table may be read-only, where a plain write would fault.
  VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &oldProtection);
  *slot = value;
  VirtualProtect(slot, sizeof *slot, oldProtection, &oldProtection);
}

}  // namespace

ImportPatch::ImportPatch(const char* function, void* standIn) : slot_(FindImportSlot(function)) {
  if (slot_ == nullptr) return;
  original_ = *slot_;
  WriteSlot(slot_, standIn);
}

// Patches of the same function must end in reverse order, since each restores the pointer it
// found.
ImportPatch::~ImportPatch() {
  if (slot_ != nullptr) WriteSlot(slot_, original_);
}

}  // namespace quill::testing
