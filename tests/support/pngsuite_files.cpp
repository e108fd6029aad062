/*
 * Reads test files whole and lists the PngSuite images, split by whether the name begins with x.
 */
#include "support/pngsuite_files.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

namespace filter::test {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<fs::path> PngSuiteFiles(bool corrupt) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(fs::path(NEGATE_TEST_DATA_DIR) / "pngsuite")) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() == ".png" && (name[0] == 'x') == corrupt) {
      files.push_back(entry.path());
    }
  }
  // Directory iteration has no specified order, so sorting keeps the order of the tests the same
  // from run to run.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace filter::test
