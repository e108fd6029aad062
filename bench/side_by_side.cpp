// Programs timed side by side: every round runs each program once, stdin
// from its file and stdout to /dev/null, in an order rotated from round to
// round, so that a busy machine's changing load falls alike on all. For runs
// of a few milliseconds, where hyperfine's subtraction of its shell's start
// is as large as the differences measured: no shell runs here.
//
//   side_by_side ROUNDS PROGRAM FILE [PROGRAM FILE]...
//
// Prints one line a program, in the order given: its path, then the median
// wall time and the mean user and system time of its runs, in ms, as
// key=value pairs.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Command {
  std::string program, input;
};

struct Run {
  double wall_ms, user_ms, system_ms;
};

double Milliseconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
}

// One run of the command; ends this tool when the program cannot start or fails.
Run RunOnce(const Command& command) {
  const char* program = command.program.c_str();
  const char* input = command.input.c_str();
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    const int in = open(input, O_RDONLY);
    const int out = open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0 || dup2(in, STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0) _exit(127);
    execl(program, program, static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "side_by_side: %s failed on %s\n", program, input);
    std::exit(1);
  }
  const std::chrono::duration<double, std::milli> wall = std::chrono::steady_clock::now() - start;
  return {wall.count(), Milliseconds(usage.ru_utime), Milliseconds(usage.ru_stime)};
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void Print(const Command& command, const std::vector<Run>& runs) {
  std::vector<double> wall;
  double user = 0, system = 0;
  for (const Run& run : runs) {
    wall.push_back(run.wall_ms);
    user += run.user_ms;
    system += run.system_ms;
  }
  const auto n = static_cast<double>(runs.size());
  std::printf("%s wall_ms=%.3f user_ms=%.3f system_ms=%.3f runs=%zu\n", command.program.c_str(),
              Median(wall), user / n, system / n, runs.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc % 2 != 0 || std::atoi(argv[1]) < 1) {
    std::fprintf(stderr, "usage: side_by_side ROUNDS PROGRAM FILE [PROGRAM FILE]...\n");
    return 2;
  }
  const auto rounds = static_cast<std::size_t>(std::atoi(argv[1]));
  std::vector<Command> commands;
  for (int i = 2; i < argc; i += 2)
    commands.push_back({argv[i], argv[i + 1]});
  for (const Command& command : commands)
    RunOnce(command);  // the warm-up
  std::vector<std::vector<Run>> runs(commands.size());
  for (std::size_t round = 0; round < rounds; ++round) {
    for (std::size_t step = 0; step < commands.size(); ++step) {
      const std::size_t which = (step + round) % commands.size();
      runs[which].push_back(RunOnce(commands[which]));
    }
  }
  for (std::size_t i = 0; i < commands.size(); ++i)
    Print(commands[i], runs[i]);
  return 0;
}
