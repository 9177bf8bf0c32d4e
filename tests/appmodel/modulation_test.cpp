// The Modulation page's model: the placeholders of the template and their messages, the rows
// mapped onto it (separators, short rows, surplus values), and the save rule.
#include "app/model/modulation.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/model/memo_text.h"
#include "common/errors.h"
#include "common/text_file.h"
#include "temp_dir.h"

namespace {

using namespace znmr::app;
using Lines = std::vector<std::string>;

// A template has to hold %1, %2 and so on in rising order, and the message names the number that
// was due when a "%" broke the row. "%1 %3" and "%1 %1" therefore both ask for "2". After %9 the
// number due is 10, so the single digit in a closing "%1" does not satisfy it.
TEST(Modulation, TemplateMessagesNameThePlaceholderThatShouldHaveStood) {
    struct Case {
        const char* text;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"%2 x", "\"%\" must be followed by \"1\"."},
        {"pulse(%1, %", "\"%\" must be followed by \"2\"."},
        {"%", "\"%\" must be followed by \"1\"."},
        {"%1 %x", "\"%\" must be followed by \"2\"."},
        {"%1 %3", "\"%\" must be followed by \"2\"."},
        {"%1 %1", "\"%\" must be followed by \"2\"."},
        {"%1%2%3%4%5%6%7%8%9%1", "\"%\" must be followed by \"10\"."},
        {"pulse(10u)", "%1,%2,... not found."},
        {"", "%1,%2,... not found."},
    };
    for (const auto& c : cases) {
        const TemplateParse parse = parseModulationTemplate(c.text);
        EXPECT_EQ(parse.message, c.message) << c.text;
        // A faulty template maps nothing.
        const ModulationResult mapped = mapModulation(c.text, {"1 2 3"});
        // The row holds enough values for these templates, so the message can come from the
        // template check alone, which must win over the mapping.
        EXPECT_EQ(mapped.message, c.message) << c.text;
        EXPECT_TRUE(mapped.lines.empty()) << c.text;
    }
}

// Literal i is the text in front of placeholder i + 1, empty where two placeholders touch. That
// makes the number of literals equal to the number of placeholders. The tail is what follows the
// last one, and nullopt, not an empty string, when nothing follows.
TEST(Modulation, TemplateIsCutIntoLiteralsAndAnOptionalTail) {
    struct Case {
        const char* text;
        Lines literals;
        std::optional<std::string> tail;
    };
    const std::vector<Case> cases = {
        {"pulse(%1, %2)", {"pulse(", ", "}, ")"},
        {"%1%2", {"", ""}, std::nullopt},
        {"a%1", {"a"}, std::nullopt},
        {"%1%2%3%4%5%6%7%8%9;", {"", "", "", "", "", "", "", "", ""}, ";"},
    };
    for (const auto& c : cases) {
        const TemplateParse parse = parseModulationTemplate(c.text);
        ASSERT_FALSE(parse.message) << c.text;
        EXPECT_EQ(parse.parsed.literals, c.literals) << c.text;
        EXPECT_EQ(parse.parsed.tail, c.tail) << c.text;
        EXPECT_EQ(parse.parsed.placeholders(), static_cast<int>(c.literals.size()));
    }
}

// A result can hold lines and a message at once: the template "d%1 %2" with the rows "1 2" and "3"
// gives "d1 2" and then stops with the message.
TEST(Modulation, RowsMapOntoTheTemplate) {
    struct Case {
        const char* templ;
        Lines rows;
        Lines lines;
        std::optional<std::string> message;
    };
    // Three bytes in UTF-8 that must be taken together as one separator; splitting byte by byte
    // would damage the values around it.
    const std::string ideographic = "\xE3\x80\x80";
    const std::vector<Case> cases = {
        {"pulse(%1, %2)", {"10u 0"}, {"pulse(10u, 0)"}, std::nullopt},
        {"pulse(%1, %2)", {"10u"}, {}, "Invalid expression."},
        // Surplus values are ignored; separators in runs count as one.
        {"pulse(%1, %2)", {"10u 0 7 8"}, {"pulse(10u, 0)"}, std::nullopt},
        {"%1-%2",
         {"  a   b  ", "c\bd", "e" + ideographic + ideographic + "f"},
         {"a-b", "c-d", "e-f"},
         std::nullopt},
        // A tab is no separator: it stays inside the value.
        {"%1", {"a\tb"}, {"a\tb"}, std::nullopt},
        // An empty row stops the mapping there; the lines before it stay.
        {"d%1;", {"1", "", "3"}, {"d1;"}, "Invalid expression."},
        {"d%1;", {"1", "2 x", "3"}, {"d1;", "d2;", "d3;"}, std::nullopt},
        {"d%1 %2", {"1 2", "3"}, {"d1 2"}, "Invalid expression."},
        {"d%1", {}, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        const ModulationResult result = mapModulation(c.templ, c.rows);
        EXPECT_EQ(result.lines, c.lines) << c.templ;
        EXPECT_EQ(result.message, c.message) << c.templ;
    }
}

// The refusal depends on the number of lines and not on their content: no lines are refused, one
// empty line may be saved.
TEST(Modulation, SaveRefusesAnEmptyResultAndWritesCrLfLines) {
    EXPECT_EQ(modulationSaveRefusal({}), "Empty!");
    EXPECT_FALSE(modulationSaveRefusal({""}));

    znmr::test::TempDir dir;
    const std::string path = (dir.path() / "mod.txt").string();
    saveModulationLines({"pulse(10u, 0)", "pulse(20u, 1)"}, path);
    // Comparing raw bytes shows the line ends as written, including the pair after the last line.
    EXPECT_EQ(znmr::readFileBytes(path), "pulse(10u, 0)\r\npulse(20u, 1)\r\n");
}

TEST(Modulation, ParameterTableLoadsFromAFile) {
    znmr::test::TempDir dir;
    // The closing CR LF ends the second line and does not begin an empty third one.
    const auto file = dir.write("params.txt", "10u 0\r\n20u 1\r\n");
    EXPECT_EQ(loadMemoLines(file), (Lines{"10u 0", "20u 1"}));
    try {
        loadMemoLines(dir.path() / "missing.txt");
        // Reached when nothing was thrown; without it a load that quietly succeeded would pass the
        // test.
        FAIL() << "a missing file must be refused";
    } catch (const znmr::FileError& e) {
        EXPECT_STREQ(e.what(), "File does not exist.");
    }
}

} // namespace
