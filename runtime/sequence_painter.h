// The painter of ANSI/VT terminals: each operation as the sequences that
// terminal_sequences.h forms, appended to the output sink it paints on.
#pragma once

#include "runtime/output_sink.h"
#include "runtime/painter.h"

namespace quill {

/// The painter that appends to `sink`; its failure is the sink's error.
Painter SequencePainterOn(OutputSink& sink);

}  // namespace quill
