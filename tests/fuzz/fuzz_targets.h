// The fuzz targets, callable from libFuzzer and from the corpus replay test.
// Each returns 0, and aborts when the code under test breaks one of its rules.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quill::fuzz {

/// Arbitrary "pcbfile.cfg" bytes through ReadAreaConfig, against a model of
/// the format.
int ConfigReader(const std::uint8_t* data, std::size_t size);

/// Arbitrary listing bytes read by CopyTextRun, ReadLine and AtEndOfText in
/// mixed order, against a model of the text.
int TextFileReading(const std::uint8_t* data, std::size_t size);

/// Arbitrary writes, colours, cursor moves and clears on the console; the
/// terminal drawing, replayed by a small VT interpreter, must show the model.
int ConsoleDrawing(const std::uint8_t* data, std::size_t size);

/// A whole run of the program on a board generated from the input, in a
/// scratch directory: the list and the exit code against a model of the rules.
int WholeRun(const std::uint8_t* data, std::size_t size);

/// Stops the fuzzing run with a message when `condition` is false.
void Require(bool condition, const char* what);

}  // namespace quill::fuzz
