// The @param header, the typed values, the argument line, the stepper and
// the bounds hint.
#include <clocale>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scripting/library/script_params.h"
#include "tests/scripting/script_host_fixture.h"

using scripting::NorvScriptParam;
using scripting::NorvScriptParamKind;

namespace {

NorvScriptParam headerParam(std::int64_t index, std::string key, std::string label, NorvScriptParamKind kind,
                            std::string def, std::optional<double> lo = std::nullopt,
                            std::optional<double> hi = std::nullopt, std::vector<std::string> options = {}) {
  // Each parameter built here has a key. One left without a key counts as positional, as a later
  // test uses.
  NorvScriptParam p;
  p.index = index;
  p.key = std::move(key);
  p.label = std::move(label);
  p.kind = kind;
  p.defaultValue = std::move(def);
  p.minValue = lo;
  p.maxValue = hi;
  p.options = std::move(options);
  return p;
}

// Comparing dumps instead of the structs makes a mismatch readable line by line. A bound is
// printed just when it is set, so no minimum and a minimum of 0 give different texts.
std::string paramsDump(const std::vector<NorvScriptParam>& ps) {
  std::string out;
  for (const auto& p : ps) {
    out += std::to_string(p.index) + " key=" + p.key.value_or("<none>") + " label=" + p.label + " kind=" +
           std::string(scripting::rawValue(p.kind)) + " def=" + p.defaultValue;
    if (p.minValue) out += " min=" + scripting::scriptNumberText(*p.minValue);
    if (p.maxValue) out += " max=" + scripting::scriptNumberText(*p.maxValue);
    for (const auto& o : p.options) out += " [" + o + "]";
    out += "\n";
  }
  return out;
}

}  // namespace

TEST(ScriptParamHeader, LinesAreReadByTheirCommentPrefixKeyAndKind) {
  using K = NorvScriptParamKind;
  struct Case {
    const char* name;
    std::string source;
    std::vector<NorvScriptParam> expected;
  };
  // Expected defaults are the normalised ones: a missing integer default is `0`, `Yes` becomes
  // `true`, and a choice default `zz` that matches no option becomes the first option. `Fast`
  // matches `fast` without regard to case but keeps its spelling. Indexes count accepted
  // parameters only, so `$x` has index 0 although a rejected line stands before it.
  const std::vector<Case> cases = {
      {"a key starting with a digit is skipped, $x is a plain string",
       "// @param 2x | Two\n// @param $x\n",
       {headerParam(0, "$x", "$x", K::string, "")}},
      {"the closing */ is not part of the bounds",
       "/* @param size | Size | number | 10 | 0..100 */",
       {headerParam(0, "size", "Size", K::number, "10", 0, 100)}},
      {"every comment prefix counts; @params, code before it and */ do not",
       "/// @param a\n * @param b | B\n/** @param c|C|int\n\t**\t@param d|D|flag|Yes\n"
       "//@params e\nx = 1; // @param f\n*/ @param g\n#@param h\n",
       {headerParam(0, "a", "a", K::string, ""), headerParam(1, "b", "B", K::string, ""),
        headerParam(2, "c", "C", K::integer, "0"), headerParam(3, "d", "D", K::boolean, "true")}},
      {"an unknown boolean word is false",
       "// @param flag | Enabled | bool | maybe",
       {headerParam(0, "flag", "Enabled", K::boolean, "false")}},
      {"choice options are trimmed, empty ones dropped; an unmatched default becomes the first",
       "// @param m | Mode | enum | zz | , a, ,b,\n// @param n | N | choice | Fast | slow, fast, exact",
       {headerParam(0, "m", "Mode", K::choice, "a", {}, {}, {"a", "b"}),
        headerParam(1, "n", "N", K::choice, "Fast", {}, {}, {"slow", "fast", "exact"})}},
      {"one bound piece is the minimum, an empty or unreadable piece no bound",
       "// @param a | A | real | | 5\n// @param b | B | float | 2 | ..10\n// @param c | C | int | 1 | 1 .. x",
       {headerParam(0, "a", "A", K::number, "0", 5), headerParam(1, "b", "B", K::number, "2", {}, 10),
        headerParam(2, "c", "C", K::integer, "1", 1)}},
      {"the first of two equal keys wins; fields past the fifth are ignored; CR LF lines",
       "// @param k | First\r\n// @param k | Second\r\n// @param s | S | string | F5A623 | x | y\r\n",
       {headerParam(0, "k", "First", K::string, ""), headerParam(1, "s", "S", K::string, "F5A623")}},
      {"a source without @param lines declares nothing", "var a = 1; // param\n/* @ param */", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(paramsDump(scripting::parseScriptParams(c.source)), paramsDump(c.expected)) << c.name;
  }
}

TEST(ScriptParamHeader, AtMostTwentyParametersAndARepeatedKeyDoesNotCount) {
  // There are 22 lines: k0 twice, then k1 to k20. The second k0 is dropped without using up a
  // place, so the twenty kept are k0 to k19 and k20 is over the limit. If the repeat counted, the
  // last key would be k18.
  std::string source = "// @param k0 | again\n";
  for (int i = 0; i < 21; ++i) source += "// @param k" + std::to_string(i) + " | P" + std::to_string(i) + "\n";
  const auto params = scripting::parseScriptParams(source);
  ASSERT_EQ(params.size(), 20u);
  EXPECT_EQ(params.front().label, "again");
  EXPECT_EQ(params.back().key, "k19");
  EXPECT_EQ(params.back().index, 19);
}

TEST(ScriptParamWords, BooleansKindsAndNumbersReadAsDocumented) {
  EXPECT_EQ(scripting::parseBoolWord(" YES "), true);
  EXPECT_EQ(scripting::parseBoolWord("y"), true);
  EXPECT_EQ(scripting::parseBoolWord("Off"), false);
  // Empty text is a plain false, while an unknown word gives no value at all. That difference lets
  // a caller fall back to the parameter's default for `maybe`.
  EXPECT_EQ(scripting::parseBoolWord(""), false);
  EXPECT_EQ(scripting::parseBoolWord("maybe"), std::nullopt);

  // This lookup is for words in a header: it trims, ignores case, knows aliases such as `popup`,
  // and treats an unknown word as string. The FromRaw variant takes just the exact raw names, so
  // `bool` and `Number` give nothing.
  EXPECT_EQ(scripting::scriptParamKind(" INT\t"), NorvScriptParamKind::integer);
  EXPECT_EQ(scripting::scriptParamKind("popup"), NorvScriptParamKind::choice);
  EXPECT_EQ(scripting::scriptParamKind("colour"), NorvScriptParamKind::string);
  EXPECT_EQ(scripting::scriptParamKindFromRaw("boolean"), NorvScriptParamKind::boolean);
  EXPECT_EQ(scripting::scriptParamKindFromRaw("bool"), std::nullopt);
  EXPECT_EQ(scripting::scriptParamKindFromRaw("Number"), std::nullopt);

  struct Num {
    const char* text;
    std::optional<double> value;
  };
  // The whole text must be a number: spaces at either end or a unit after it make it unreadable.
  // The decimal comma is refused here as well, although an answer such as `2,5` is accepted
  // further up.
  for (const Num& n : std::vector<Num>{{"1e3", 1000}, {"+5", 5}, {"-2.5", -2.5}, {".5", 0.5}, {" 5", {}},
                                       {"5 ", {}}, {"5 px", {}}, {"", {}}, {"2,5", {}}, {"abc", {}}})
    EXPECT_EQ(scripting::parseScriptNumber(n.text), n.value) << n.text;
}

TEST(ScriptParamWords, NumbersReadTheSameUnderADecimalCommaLocale) {
  // setlocale returns a pointer to storage that a later call may overwrite, so the name is copied
  // before the locale is changed.
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  // A failed call leaves the locale as it was, so skipping here needs no restore.
  if (!std::setlocale(LC_ALL, "de_DE.utf8")) GTEST_SKIP() << "no de_DE locale";
  const auto point = scripting::parseScriptNumber("2.5");
  const auto comma = scripting::parseScriptNumber("2,5");
  // Restored before the checks, so that neither they nor later tests run under the comma locale.
  // The two results were taken while it was active.
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(point, 2.5);
  EXPECT_EQ(comma, std::nullopt);
}

// Header line, answers, and the argument line the script receives.
TEST(ScriptParamArgs, AnswersBecomeTypedValuesOnTheArgumentLine) {
  struct Case {
    const char* name;
    std::string header;
    std::vector<std::string> answers;
    std::string expectedJson;  // empty: no argument line at all
  };
  // Integers are rounded and clamped: `3,7` is read as 3.7 and becomes 4, and 12 with 1..10
  // becomes 10. Numbers keep a decimal point in the JSON (7.0), integers do not. A nan that no
  // bound replaces suppresses the whole line, even for the valid string next to it. The newline
  // inside the string answer is written as an escape, because a real one would end the comment
  // that carries the JSON.
  const std::vector<Case> cases = {
      {"decimal comma", "// @param w | W | number | 1", {"2,5"}, R"({"w":2.5})"},
      {"unreadable answer falls back to the default", "// @param w | W | number | 7", {"abc"}, R"({"w":7.0})"},
      {"unreadable default gives 0", "// @param w | W | number | x", {"abc"}, R"({"w":0.0})"},
      {"integers round halves away from zero", "// @param a | A | int\n// @param b | B | int", {"-2.5", "2.5"},
       R"({"a":-3,"b":3})"},
      {"bounds clamp, a decimal comma rounds", "// @param a|A|int|5|1..10\n// @param b|B|int|5|1..10\n"
       "// @param c|C|int|5|1..10", {"12", "0", "3,7"}, R"({"a":10,"b":1,"c":4})"},
      {"an integer beyond the 64-bit range is clamped", "// @param a | A | int\n// @param b | B | int",
       {"1e30", "-1e30"}, R"({"a":9223372036854775807,"b":-9223372036854775808})"},
      {"not a number: no argument line", "// @param a | A | number\n// @param b | B | string", {"nan", "x"}, ""},
      {"nan is not below an upper bound, so it takes it", "// @param a | A | int | 0 | ..4", {"nan"}, R"({"a":4})"},
      {"a choice passes the option's own spelling", "// @param c | C | choice | Red | Red, Blue", {"blue"},
       R"({"c":"Blue"})"},
      {"an unmatched choice takes the default's option", "// @param c | C | choice | blue | Red, Blue", {"green"},
       R"({"c":"Blue"})"},
      {"booleans fall back to the default, then false",
       "// @param a|A|bool|1\n// @param b|B|bool\n// @param c|C|bool", {"maybe", "maybe", "YES"},
       R"({"a":true,"b":false,"c":true})"},
      {"missing answers take the defaults", "// @param a|A|int|3\n// @param b|B|string|hi", {},
       R"({"a":3,"b":"hi"})"},
      {"strings are trimmed and escaped onto one line", "// @param s | S", {"  say \"hi\"\nnext\r "},
       R"({"s":"say \"hi\"\nnext"})"},
  };
  for (const auto& c : cases) {
    const std::string source = "run();\n";
    const std::string got =
        scripting::apply_param_values(source, scripting::parseScriptParams(c.header), c.answers);
    // A newline is put before the line even though the source already ends with one, hence the
    // empty line in between.
    const std::string expected =
        c.expectedJson.empty() ? source : source + "\n//__NORV_JSX_ARGS__:" + c.expectedJson + "\n";
    EXPECT_EQ(got, expected) << c.name;
  }
}

TEST(ScriptParamArgs, TheLineFollowsTheSourceOnItsOwnLine) {
  // The explicit std::int64_t picks the integer form of the value, which is written as 1 and not
  // as 1.0.
  const scripting::NorvScriptArgs args = {{"n", std::int64_t{1}}};
  // The leading newline keeps the marker off the last statement when the source has no final
  // newline. A source that has one simply gets an empty line.
  EXPECT_EQ(scripting::appendScriptArgsLine("a", args), "a\n//__NORV_JSX_ARGS__:{\"n\":1}\n");
  EXPECT_EQ(scripting::appendScriptArgsLine("a\n", args), "a\n\n//__NORV_JSX_ARGS__:{\"n\":1}\n");
  EXPECT_EQ(scripting::appendScriptArgsLine("a", {}), "a");
  // JSON has no way to write infinity, so the source comes back unchanged, as it does for an empty
  // argument list.
  EXPECT_EQ(scripting::appendScriptArgsLine("a", {{"x", std::numeric_limits<double>::infinity()}}), "a");
}

TEST(ScriptParamArgs, PositionalAnswersGoOnTheirOwnLineBeforeTheKeyedOnes) {
  // Default-constructed parameters have no key, which makes them positional.
  NorvScriptParam first, second;
  first.index = 0;
  second.index = 1;
  second.defaultValue = " kept ";
  NorvScriptParam keyed = headerParam(2, "n", "N", NorvScriptParamKind::integer, "0");
  // Positional answers are passed as an array in order and keep their outer spaces, unlike keyed
  // strings, which are trimmed. The two lines are appended one after the other, each with its own
  // newline before and after, which explains the empty line between them.
  EXPECT_EQ(scripting::apply_param_values("s", {first, second, keyed}, {" raw ", " kept ", "4"}),
            "s\n//__NORV_JSX_PARAMS__:[\" raw \",\" kept \"]\n\n//__NORV_JSX_ARGS__:{\"n\":4}\n");
}

TEST(ScriptParamStepper, RangeStepTextAndBoundsHint) {
  struct Case {
    const char* header;
    const char* text;
    double value, lower, upper;
    std::optional<std::string> hint;
  };
  // Without bounds the range is -1000000 to 1000000. For 10..5 the upper end would lie below the
  // lower one, so it becomes 10 + 1 = 11, while the hint still shows the bounds as written.
  // Unreadable text falls back to the default, and an unreadable default to 0. The value is not
  // clamped: 3 stays 3 under a lower end of 10.
  const std::vector<Case> cases = {
      {"// @param a|A|int|3", "7", 7, -1000000, 1000000, std::nullopt},
      {"// @param a|A|int|3|10..5", "x", 3, 10, 11, "10 \u2013 5"},
      {"// @param a|A|number|1.5|0.5..100", " 2 ", 2, 0.5, 100, "0.5 \u2013 100"},
      {"// @param a|A|number|q|5", "", 0, 5, 1000000, "min 5"},
      {"// @param a|A|number|1|..1e30", "1", 1, -1000000, 1e30, "max 1e+30"},
  };
  for (const auto& c : cases) {
    // at(0) throws if a header yields no parameter, so a parsing failure ends the test instead of
    // reading past the end.
    const NorvScriptParam p = scripting::parseScriptParams(c.header).at(0);
    const auto s = scripting::scriptParamStepper(p, c.text);
    EXPECT_EQ(s.value, c.value) << c.header;
    EXPECT_EQ(s.lower, c.lower) << c.header;
    EXPECT_EQ(s.upper, c.upper) << c.header;
    EXPECT_EQ(s.step, 1) << c.header;
    EXPECT_EQ(scripting::scriptParamBoundsHint(p), c.hint) << c.header;
  }

  const NorvScriptParam integer = scripting::parseScriptParams("// @param a|A|int|0|0..10").at(0);
  const NorvScriptParam number = scripting::parseScriptParams("// @param a|A|number").at(0);
  // Integer parameters are rounded and held in their bounds: 2.5 gives 3, 12 gives 10 and -1 gives
  // 0.
  EXPECT_EQ(scripting::scriptStepperText(integer, 2.5), "3");
  EXPECT_EQ(scripting::scriptStepperText(integer, 12), "10");
  EXPECT_EQ(scripting::scriptStepperText(integer, -1), "0");
  EXPECT_EQ(scripting::scriptStepperText(number, 2.5), "2.5");
  // Whole values are shown without a decimal part, other than on the argument line, where a number
  // is written as 7.0.
  EXPECT_EQ(scripting::scriptStepperText(number, 3), "3");
  EXPECT_EQ(scripting::scriptStepperText(number, 1e30), "1e+30");
}

// The host reads the line back: the script sees the typed values as NORV_PARAMS.
class ScriptParamsReachTheScript : public scripting_test::ScriptHostTest {};

TEST_F(ScriptParamsReachTheScript, AsTheGlobalObject) {
  load(R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"/>)");
  // The header and the code that reads the values share one source, as in a real script file. The
  // argument line is appended after the last expression; being a comment, it does not change the
  // script's result.
  const std::string source =
      "// @param cols | Columns | int | 4 | 1..20\n"
      "// @param on | On | bool\n"
      "// @param mode | Mode | choice | a | a, b\n"
      "JSON.stringify([NORV_PARAMS.cols, NORV_PARAMS.on, NORV_PARAMS.mode, typeof NORV_PARAMS.cols])";
  const auto params = scripting::parseScriptParams(source);
  // 30 is clamped to the maximum of 20, `yes` becomes a real boolean, and `B` is replaced by the
  // option's own spelling `b`.
  EXPECT_EQ(eval(scripting::apply_param_values(source, params, {"30", "yes", "B"})), R"([20,true,"b","number"])");
}
