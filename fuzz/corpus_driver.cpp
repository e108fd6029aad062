// Replays stored inputs through a fuzz target in builds without libFuzzer:
// every file named on the command line and every file below a named
// directory, in a fixed order. A target reports a finding by aborting. The
// inputs are read first and replayed in the programs' sandbox, so that a
// decoding or encoding path that needs a call the sandbox refuses is a
// finding too.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "filter/process/sandbox.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size);

namespace {

std::vector<std::filesystem::path> InputsNamedBy(int argc, char** argv) {
  std::vector<std::filesystem::path> inputs;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path path(argv[i]);
    if (!std::filesystem::exists(path)) {
      std::fprintf(stderr, "no such input: %s\n", argv[i]);
      std::exit(1);
    }
    if (!std::filesystem::is_directory(path)) {
      inputs.push_back(path);
      continue;
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path)) {
      if (entry.is_regular_file()) inputs.push_back(entry.path());
    }
  }
  std::sort(inputs.begin(), inputs.end());
  return inputs;
}

std::vector<uint8_t> ReadWhole(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::filesystem::path> inputs = InputsNamedBy(argc, argv);
  if (inputs.empty()) {
    std::fprintf(stderr, "no inputs to replay\n");
    return 1;
  }
  // Each an exactly sized copy, so that a read past the end is caught.
  std::vector<std::vector<uint8_t>> contents;
  for (const auto& path : inputs)
    contents.push_back(ReadWhole(path));
  filter::EnterSandbox();
  // Unbuffered standard error only: a first write to buffered standard
  // output asks what the stream is, a call the sandbox refuses.
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    std::fprintf(stderr, "%s\n", inputs[i].c_str());
    LLVMFuzzerTestOneInput(contents[i].data(), contents[i].size());
  }
  std::fprintf(stderr, "replayed %zu inputs\n", inputs.size());
  return 0;
}
