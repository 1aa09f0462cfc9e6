// The ready colour schemes under examples/colour-schemes/: each holds the VGA
// text mode's 16 colours and no other, in the palette places that the
// program draws its DOS colours through.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "runtime/text_mode.h"
#include "tests/support/temp_dir.h"

namespace quill::testing {
namespace {

// The VGA text mode's colours, by DOS colour number.
const char* const vgaColours[16] = {"000000", "0000aa", "00aa00", "00aaaa", "aa0000", "aa00aa",
                                    "aa5500", "aaaaaa", "555555", "5555ff", "55ff55", "55ffff",
                                    "ff5555", "ff55ff", "ffff55", "ffffff"};

// The terminal's palette as the program uses it: place n (and 8 + n, bright)
// holds the DOS colour that AnsiFromDosColor sends there.
std::vector<std::string> TerminalPalette() {
  std::vector<std::string> palette(16);
  for (int dos = 0; dos < 8; ++dos) {
    palette[AnsiFromDosColor[dos]] = vgaColours[dos];
    palette[8 + AnsiFromDosColor[dos]] = vgaColours[8 + dos];
  }
  return palette;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Every colour a scheme file names, as #rrggbb or as r,g,b.
std::set<std::string> ColoursIn(const std::string& text) {
  std::set<std::string> colours;
  const std::regex hex("#([0-9a-fA-F]{6})\\b");
  for (auto m = std::sregex_iterator(text.begin(), text.end(), hex); m != std::sregex_iterator();
       ++m) {
    colours.insert(Lower((*m)[1]));
  }
  const std::regex triple("\\b(\\d{1,3}),(\\d{1,3}),(\\d{1,3})\\b");
  for (auto m = std::sregex_iterator(text.begin(), text.end(), triple); m != std::sregex_iterator();
       ++m) {
    char colour[7];
    std::snprintf(colour, sizeof colour, "%02x%02x%02x", std::stoi((*m)[1]), std::stoi((*m)[2]),
                  std::stoi((*m)[3]));
    colours.insert(colour);
  }
  return colours;
}

const std::string schemes = QUILL_EXAMPLES_DIR "/colour-schemes";

TEST(ColourSchemes, EachHoldsTheSixteenVgaColoursAndNoOther) {
  const std::set<std::string> vga(std::begin(vgaColours), std::end(vgaColours));
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(schemes)) {
    ++files;
    EXPECT_EQ(ColoursIn(ReadWholeFile(entry.path().string())), vga) << entry.path();
  }
  EXPECT_EQ(files, 5);
}

TEST(ColourSchemes, EachColourStandsInThePlaceThatTheProgramDrawsItsDosColourThrough) {
  const std::vector<std::string> palette = TerminalPalette();
  const std::string xresources = ReadWholeFile(schemes + "/vga.Xresources");
  const std::string konsole = ReadWholeFile(schemes + "/VGA.colorscheme");
  const std::string gnome = ReadWholeFile(schemes + "/gnome-terminal-vga.sh");
  std::string gnomePalette;
  for (int place = 0; place < 16; ++place) {
    const std::string& colour = palette[static_cast<std::size_t>(place)];
    for (const char* terminal : {"XTerm*VT100", "URxvt"}) {
      EXPECT_NE(xresources.find(std::string(terminal) + ".color" + std::to_string(place) + ": #" +
                                colour + "\n"),
                std::string::npos)
          << terminal << " " << place;
    }
    gnomePalette += (place > 0 ? ", '#" : "'#") + colour + "'";
    const std::string section =
        "[Color" + std::to_string(place % 8) + (place >= 8 ? "Intense" : "") + "]\nColor=";
    const std::size_t at = konsole.find(section);
    ASSERT_NE(at, std::string::npos) << section;
    const std::string line = konsole.substr(
        at + section.size(), konsole.find('\n', at + section.size()) - at - section.size());
    EXPECT_EQ(ColoursIn(line), std::set<std::string>{colour}) << section;
  }
  EXPECT_NE(gnome.find("palette \"[" + gnomePalette + "]\""), std::string::npos);
}

}  // namespace
}  // namespace quill::testing
