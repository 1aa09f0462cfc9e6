// quillaborontesvarnique: builds the master file list "pcbfiles.lst" from the
// areas named in "pcbfile.cfg", both in the current directory.
#include "app/program_flow.h"

int main() { quill::RunProgram(); }
