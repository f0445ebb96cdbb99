// Programs that updpack runs (the signing tool) end within their time
// limit, whether they keep their output open or close it and go on.
#include "tools/updpack/executable/run_program.h"

#include <gtest/gtest.h>

namespace {

TEST(RunProgram, GivesTheOutputAndExitStatusOfAProgramThatEnds) {
  ProgramResult result;
  std::string error;
  ASSERT_TRUE(RunProgram({"sh", "-c", "echo said; echo warned >&2; exit 3"}, 10, &result, &error))
      << error;
  EXPECT_EQ(3, result.exitStatus);
  EXPECT_EQ("said\nwarned\n", result.output);
}

TEST(RunProgram, StopsAProgramThatOutlastsItsTimeLimit) {
  const struct {
    const char* what;
    const char* script;
  } cases[] = {
      {"keeps its output open", "sleep 30"},
      {"closes its output and goes on", "exec >/dev/null 2>&1; sleep 30"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramResult result;
    std::string error;
    EXPECT_FALSE(RunProgram({"sh", "-c", c.script}, 1, &result, &error));
    EXPECT_EQ("sh did not finish within 1 seconds and was stopped", error);
  }
}

}  // namespace
