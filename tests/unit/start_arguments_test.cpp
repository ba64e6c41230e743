// The command line's table: each option alone, and what is refused (naming the argument).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/shell_rules.h"

TEST(ParseStartArguments, TakesOneKnownOptionAndNamesAnythingElse) {
  struct Case {
    std::vector<std::string> args;
    StartAction action;
    std::string named;
  };
  // With two arguments the refusal names the first unknown one. If the first is a known option,
  // the second is named even when it is known too: --version --help names --help. An empty
  // argument is refused with an empty name, so there only the action differs from a plain run.
  const Case cases[] = {
      {{}, StartAction::kRun, ""},
      {{"--toggle"}, StartAction::kToggle, ""},
      {{"--help"}, StartAction::kHelp, ""},
      {{"--version"}, StartAction::kVersion, ""},
      {{"-h"}, StartAction::kBadArgument, "-h"},
      {{"--Help"}, StartAction::kBadArgument, "--Help"},
      {{"--toggle=1"}, StartAction::kBadArgument, "--toggle=1"},
      {{""}, StartAction::kBadArgument, ""},
      {{"game.swf"}, StartAction::kBadArgument, "game.swf"},
      {{"--version", "--help"}, StartAction::kBadArgument, "--help"},
      {{"--toggle", "x"}, StartAction::kBadArgument, "x"},
      {{"x", "--toggle"}, StartAction::kBadArgument, "x"},
  };
  for (const Case& c : cases) {
    // Label for failure messages; the size checks keep it from indexing arguments that a row does
    // not have.
    const std::string shown = c.args.empty() ? "(none)" : c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
    StartRequest got = ParseStartArguments(c.args);
    EXPECT_EQ(got.action, c.action) << shown;
    EXPECT_EQ(got.argument, c.named) << shown;
  }
}

TEST(HelpText, NamesEveryOptionTheParserTakes) {
  const std::string help = HelpText();
  // The list is kept by hand, so a new option has to be added here as well. Each entry is checked
  // both ways: the help mentions it and the parser takes it.
  for (const char* option : {"--toggle", "--help", "--version"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
    EXPECT_NE(ParseStartArguments({option}).action, StartAction::kBadArgument) << option;
  }
  EXPECT_EQ(help.back(), '\n');
}
