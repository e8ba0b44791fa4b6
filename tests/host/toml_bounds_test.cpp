// Tests of the bounds scan of site files: each form of nesting counted up to the bound and
// refused one level past it, the values counted to their bound, brackets, quotes and dots
// inside strings and comments left alone, and the place a refusal names.
#include "platform/host/site/toml_bounds.h"

#include <gtest/gtest.h>

#include <string>

namespace kelvoran::host {
namespace {

std::string Repeat(std::string_view part, int times, std::string_view between = "") {
  std::string text;
  for (int i = 0; i < times; ++i) {
    if (i > 0) text += between;
    text += part;
  }
  return text;
}

// A file whose deepest point lies `levels` levels down, in one of the ways a file can nest.
struct Form {
  const char* name;
  std::string (*make)(int levels);
} forms[] = {
    {"table header", [](int n) { return "[" + Repeat("a", n, ".") + "]\n"; }},
    {"array of tables header", [](int n) { return "[[" + Repeat("a", n - 1, ".") + "]]\n"; }},
    {"table header after a byte order mark",
     [](int n) { return "\xEF\xBB\xBF[" + Repeat("a", n, ".") + "]\n"; }},
    {"key", [](int n) { return Repeat("a", n, ".") + " = 1\n"; }},
    {"key in a table", [](int n) { return "[dos]\n" + Repeat("a", n - 1, ".") + " = 1\n"; }},
    {"key in a connection",
     [](int n) { return "[[connection]]\nnumber = 1\n" + Repeat("a", n - 2, ".") + " = 1\n"; }},
    {"quoted key parts", [](int n) { return Repeat("'a'", n, " . ") + " = 1\n"; }},
    {"arrays", [](int n) { return "a = " + Repeat("[", n - 1) + Repeat("]", n - 1) + "\n"; }},
    {"inline tables",
     [](int n) {
       return "a = " + Repeat("{ b = ", (n - 1) / 2) + "1" + Repeat("}", (n - 1) / 2) + "\n";
     }},
    {"dotted keys in inline tables",
     [](int n) { return "a = { " + Repeat("b", n - 2, ".") + " = 1 }\n"; }},
    {"arrays in an array of inline tables",
     [](int n) {
       return "[[x]]\na = [ 1, { b = " + Repeat("[", n - 6) + Repeat("]", n - 6) + " } ]\n";
     }},
};

TEST(TomlBounds, EachFormOfNestingIsCountedToTheBound) {
  for (const Form& form : forms) {
    SCOPED_TRACE(form.name);
    // The inline-table form goes two levels a step.
    const bool twoAStep = std::string(form.name) == "inline tables";
    const int deepest = twoAStep ? kMaxTomlLevels - 1 : kMaxTomlLevels;
    TomlBoundsFault fault;
    EXPECT_TRUE(WithinTomlBounds(form.make(deepest), fault)) << fault.problem;
    EXPECT_FALSE(WithinTomlBounds(form.make(deepest + 2), fault));
    EXPECT_NE(fault.problem.find("deeper than 32 levels"), std::string::npos) << fault.problem;
    // A file nested a hundred thousand levels down is refused just the same.
    EXPECT_FALSE(WithinTomlBounds(form.make(100000), fault));
  }
}

TEST(TomlBounds, ValuesAreCountedToTheBound) {
  struct Case {
    const char* name;
    std::string (*make)(std::size_t values);
  } cases[] = {
      {"array elements",
       [](std::size_t n) { return "a = [" + Repeat("0", static_cast<int>(n - 1), ",") + "]\n"; }},
      {"keys",
       [](std::size_t n) {
         std::string text;
         for (std::size_t i = 0; i < n; ++i) text += "k" + std::to_string(i) + " = 1\n";
         return text;
       }},
      {"tables",
       [](std::size_t n) {
         std::string text;
         for (std::size_t i = 0; i < n; ++i) text += "[t" + std::to_string(i) + "]\n";
         return text;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TomlBoundsFault fault;
    EXPECT_TRUE(WithinTomlBounds(c.make(kMaxTomlValues - 1), fault)) << fault.problem;
    EXPECT_FALSE(WithinTomlBounds(c.make(kMaxTomlValues + 2), fault));
    EXPECT_EQ(fault.problem, "more than 16384 values");
  }
}

// Brackets, dots and quotes inside strings and comments are text, not structure: a file full
// of them is within the bounds.
TEST(TomlBounds, StringsAndCommentsDoNotCount) {
  const std::string deep = Repeat("[{.", 100);
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"basic string", "a = \"" + deep + "\"\n"},
      {"escaped quote in a basic string", "a = \"\\\"" + deep + "\"\n"},
      {"literal string ending in a backslash", "a = '\\'\nb = '" + deep + "'\n"},
      {"multi-line basic string", "a = \"\"\"\n" + deep + "\n\\\"\"\"" + deep + "\n\"\"\"\n"},
      {"multi-line string ending in quotes", "a = \"\"\"x\"\"\"\"\"\nb = '''" + deep + "'''\n"},
      {"multi-line literal string", "a = '''\n" + deep + "\n'''\n"},
      {"quoted keys", "\"" + deep + "\" = 1\n['" + deep + "']\n"},
      {"comment", "# " + deep + "\na = 1 # " + deep + "\n"},
      {"comment inside an array", "a = [ # " + deep + "\n 1, # " + deep + "\n]\n"},
      {"floats and dates", "a = [" + Repeat("1.5", 40, ", ") + "]\nb = 1993-03-22T10:15:00.5\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TomlBoundsFault fault;
    EXPECT_TRUE(WithinTomlBounds(c.text, fault)) << fault.problem;
  }
}

TEST(TomlBounds, RefusalNamesTheLineAndColumn) {
  TomlBoundsFault fault;
  ASSERT_FALSE(WithinTomlBounds("# [[[\n[dos]\n  a = \"[[\" \n b = " + Repeat("[", 40), fault));
  EXPECT_EQ(fault.line, 4u);
  // [dos] is one level, b two, and the 31st bracket is the 33rd level.
  EXPECT_EQ(fault.column, 36u);
}

// Text that is not TOML at all is scanned to its end without a fault of its own, or refused
// for its depth; either way the scan stays in the text.
TEST(TomlBounds, MalformedTextIsScannedWhole) {
  struct Case {
    const char* name;
    std::string text;
    bool within;
  } cases[] = {
      {"unclosed string", "a = \"" + Repeat("[", 100), true},
      {"unclosed multi-line string", "a = '''" + Repeat("[", 100), true},
      {"string closed at its line end", "a = \"x\nb = " + Repeat("[", 100) + "\"", false},
      {"closing brackets only", Repeat("]}", 1000), true},
      {"brackets in a key", "a[b[c[d = 1\n" + Repeat("a[", 40), false},
      {"lone quote at the end", "a = '", true},
      {"backslash at the end", "a = \"\\", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TomlBoundsFault fault;
    EXPECT_EQ(WithinTomlBounds(c.text, fault), c.within) << fault.problem;
  }
}

}  // namespace
}  // namespace kelvoran::host
