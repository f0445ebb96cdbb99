#include "tools/updpack/executable/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

extern char** environ;

bool RunProgram(const std::vector<std::string>& arguments, int timeLimitSeconds,
                ProgramResult* result, std::string* error) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) {
    *error = std::string("cannot make a pipe: ") + std::strerror(errno);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

  std::vector<std::string> copies = arguments;
  std::vector<char*> argv;
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child;
  const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeEnds[1]);
  if (spawned != 0) {
    close(pipeEnds[0]);
    *error = "cannot run " + arguments[0] + ": " + std::strerror(spawned);
    return false;
  }
  result->output.clear();
  // Its output is read until it closes it (it ends) or the time is up.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeLimitSeconds);
  bool timedOut = false;
  char buffer[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd readable{pipeEnds[0], POLLIN, 0};
    const int ready = left.count() > 0 ? poll(&readable, 1, int(left.count())) : 0;
    if (ready == 0) {
      timedOut = true;
      kill(child, SIGKILL);
      break;
    }
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    const ssize_t got = read(pipeEnds[0], buffer, sizeof buffer);
    if (got > 0) {
      result->output.append(buffer, size_t(got));
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  close(pipeEnds[0]);
  // It may have closed its output and still run: the same time limit holds
  // for its end.
  int status = 0;
  for (;;) {
    const pid_t ended = waitpid(child, &status, timedOut ? 0 : WNOHANG);
    if (ended == child) break;
    if (ended < 0 && errno != EINTR) {
      *error = "waiting for " + arguments[0] + " failed: " + std::strerror(errno);
      return false;
    }
    if (ended == 0) {
      if (std::chrono::steady_clock::now() >= deadline) {
        timedOut = true;
        kill(child, SIGKILL);
      } else {
        usleep(10000);
      }
    }
  }
  if (timedOut) {
    *error = arguments[0] + " did not finish within " + std::to_string(timeLimitSeconds) +
             " seconds and was stopped";
    return false;
  }
  result->exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return true;
}
