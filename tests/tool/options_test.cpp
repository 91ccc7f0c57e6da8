// Options: defaults, the segment height rule, every out-of-range value refused with its message,
// and tuning files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/options.h"
#include "tools/passes.h"
#include "tools/tuning.h"

using namespace wdn_tool;

namespace {
// Builds an argv from the strings and hands it to parse_options. The list is taken by value
// because argv needs writable char pointers. They point into this copy, so they are good only
// until the function returns. No null pointer follows the last word, so argc alone marks the end.
bool parse(std::vector<std::string> args, Options& o, std::string& error) {
    std::vector<char*> argv{const_cast<char*>("wdn")};
    // The loop variable must be a reference: data() of a per-iteration copy would dangle as soon
    // as the next word is taken.
    for (std::string& a : args) argv.push_back(a.data());
    return parse_options(int(argv.size()), argv.data(), o, error);
}
// A plain command line (-i a -o b) with these options added.
bool parse_with(const std::vector<std::string>& extra, Options& o, std::string& error) {
    // The base line is complete by itself, so a failure can only come from the added words.
    std::vector<std::string> args = {"-i", "a", "-o", "b"};
    args.insert(args.end(), extra.begin(), extra.end());
    return parse(args, o, error);
}
} // namespace

TEST(ToolOptions, DefaultsAreTheQualityChoices) {
    Options o;
    std::string error;
    ASSERT_TRUE(parse({"-i", "a.png", "-o", "b.png"}, o, error)) << error;
    EXPECT_EQ(o.overlap, 32u);
    EXPECT_EQ(o.segmentHeight, 0u); // automatic
    EXPECT_EQ(o.lumaComplexity, 1u);
    EXPECT_EQ(o.chromaComplexity, 1u);
    EXPECT_EQ(o.strength, "auto");
    EXPECT_EQ(o.verbosity, 0);
    EXPECT_FALSE(o.overwrite);
    // One pass matches the "balanced" quality below; the preset table in the next test ties the
    // two together.
    EXPECT_EQ(o.passes, 1u);
    EXPECT_EQ(o.quality, "balanced");
    std::string help = help_text();
    // These texts are written out by hand, so a changed default or shift list has to be changed
    // here too. "default 512" does not contradict the 0 above: 0 means automatic, and
    // segment_height_for turns it into 512 for frames up to 5120 rows.
    for (const char* shown : {"default 512", "default 32", "default full", "default auto", "quarter",
                              "--quality Q", "default balanced", "--passes N", "(0,0) (1,3) (2,1) (3,2)"})
        EXPECT_NE(help.find(shown), std::string::npos) << shown;
}

TEST(ToolOptions, QualityPresetsAndPassCounts) {
    // Each row needs at least two words, since the failure message reads extra[0] and extra[1].
    // The last row repeats --quality with the same value, which is accepted; two different values
    // are refused in BadValuesGiveOneClearLine.
    struct Case {
        std::vector<std::string> extra;
        uint32_t passes;
    } cases[] = {{{"--quality", "balanced"}, 1}, {{"--quality", "best"}, kBestPasses}, {{"--passes", "1"}, 1},
                 {{"--passes", "2"}, 2}, {{"--passes", "8"}, 8}, {{"--quality", "best", "--quality", "best"}, kBestPasses}};
    for (const Case& c : cases) {
        Options o;
        std::string error;
        ASSERT_TRUE(parse_with(c.extra, o, error)) << error;
        EXPECT_EQ(o.passes, c.passes) << c.extra[0] << " " << c.extra[1];
    }
}

TEST(ToolOptions, NoiseLevelForEveryPlaneOrLumaAndChroma) {
    // Without the option both levels stay at -1, which keeps "not given" apart from a real level
    // of 0, as in "6,0". A single number fills both entries.
    struct Case { std::vector<std::string> extra; double luma, chroma; } cases[] = {
        {{}, -1, -1}, {{"--noise-level", "4.5"}, 4.5, 4.5}, {{"--noise-level", "6,0"}, 6, 0}};
    for (const Case& c : cases) {
        Options o;
        std::string error;
        ASSERT_TRUE(parse_with(c.extra, o, error)) << error;
        EXPECT_EQ(o.noiseLevel[0], c.luma);
        EXPECT_EQ(o.noiseLevel[1], c.chroma);
    }
}

// Long options take --name=value as well as the next word; -- ends the options, so a file whose
// name starts with '-' can be an input; flags take no value.
TEST(ToolOptions, InlineValuesAndTheEndOfOptions) {
    struct Case {
        std::vector<std::string> args;
        uint32_t overlap;
        std::vector<std::string> inputs;
        std::string output;
    } cases[] = {
        {{"-i", "a", "-o", "b", "--overlap=16"}, 16, {"a"}, "b"},
        {{"--overlap", "16", "-o", "b", "a"}, 16, {"a"}, "b"},
        {{"-o", "b", "--", "-v", "--overlap=8"}, 32, {"-v", "--overlap=8"}, "b"},
        {{"-o", "b", "a", "--", "--"}, 32, {"a", "--"}, "b"},
        {{"--tuning=", "-o", "b", "a"}, 32, {"a"}, "b"}, // an empty value is a value
        {{"-o", "b", "-"}, 32, {"-"}, "b"},
    };
    for (const Case& c : cases) {
        Options o;
        std::string error;
        ASSERT_TRUE(parse(c.args, o, error)) << error << " " << c.args[0];
        // In the rows with "--", the default 32 shows that "--overlap=8" after it was taken as a
        // file name and not parsed.
        EXPECT_EQ(o.overlap, c.overlap);
        EXPECT_EQ(o.inputs, c.inputs);
        EXPECT_EQ(o.output, c.output);
    }
    Options o;
    std::string error;
    EXPECT_FALSE(parse_with({"--passes=3", "--noise-level=4,2", "--quality=balanced"}, o, error));
    // rfind with position 0 can match only at the start, so this is a prefix test and the message
    // may go on after it.
    EXPECT_EQ(error.rfind("--passes and --quality exclude each other", 0), 0u) << error;
    // The assignment inside the call resets o, so nothing the refused line above may have stored
    // reaches this parse.
    ASSERT_TRUE(parse_with({"--passes=3", "--noise-level=4,2", "--complexity=half"}, o = Options{}, error)) << error;
    EXPECT_EQ(o.passes, 3u);
    EXPECT_EQ(o.noiseLevel[1], 2.0);
    // "half" is stored as 0 and "full", the default, as 1.
    EXPECT_EQ(o.lumaComplexity, 0u);
}

// Every option --help lists is one the parser takes, and every row shows its default once.
TEST(ToolOptions, HelpListsWhatTheParserTakes) {
    std::string help = help_text();
    size_t options = 0;
    // An option row is a newline, two spaces and a dash. The match starts at the newline, so the
    // name begins at + 3 and runs to the first space, comma or newline; a row starting "-i, "
    // would yield "-i".
    for (size_t at = help.find("\n  -"); at != std::string::npos; at = help.find("\n  -", at + 1)) {
        std::string name = help.substr(at + 3, help.find_first_of(" ,\n", at + 3) - at - 3);
        // The extra "x" serves as the value for options that take one. It may well be a bad value,
        // so the result of parse is ignored and only "unknown option" counts as a failure.
        std::vector<std::string> args = {"-i", "a", "-o", "b", name, "x"};
        Options o;
        std::string error;
        parse(args, o, error);
        EXPECT_EQ(error.find("unknown option"), std::string::npos) << name << ": " << error;
        options++;
    }
    // Guards the loop itself: if the help's indentation changed, no row would match and the checks
    // above would pass without running.
    EXPECT_GT(options, 30u) << help;
}

TEST(ToolOptions, SegmentHeightRisesInStepsOf16UpToTenSegments) {
    // With nothing requested, the result is a tenth of the height rounded up to a multiple of 16,
    // but at least 512. So 5121 rows give 512.1, hence 528, and 6000 give 600, hence 608. A
    // requested height comes back as it is, even 300, which is no multiple of 16.
    struct Case { uint32_t height, requested, expected; } cases[] = {
        {3000, 0, 512}, {5120, 0, 512}, {5121, 0, 528}, {6000, 0, 608}, {100, 0, 512}, {3000, 300, 300}};
    for (const Case& c : cases) EXPECT_EQ(segment_height_for(c.height, c.requested), c.expected) << c.height;
}

TEST(ToolOptions, BadValuesGiveOneClearLine) {
    // Messages quote the user's text with control characters escaped, so a newline shows as \n. A
    // typed segment height of 0 is refused although 0 is the stored mark for automatic. Overlap 96
    // fails only against the height of 64, a check across two options. For "--frob=1" only the
    // name before the equals sign is reported.
    struct Case { std::vector<std::string> args; const char* message; } cases[] = {
        {{"-i", "a", "-o", "b", "--overlap", "31"}, "invalid value '31' for --overlap"},
        {{"-i", "a", "-o", "b", "--overlap", "-2"}, "invalid value '-2' for --overlap"},
        {{"-i", "a", "-o", "b", "--overlap", "3\n\x1b[2J"}, "invalid value '3\\n\\x1B[2J' for --overlap"},
        {{"-i", "a", "-o", "b", "--frob\tnicate"}, "unknown option --frob\\tnicate"},
        {{"-i", "a", "-o", "b", "--segment-height", "0"}, "invalid value '0' for --segment-height"},
        {{"-i", "a", "-o", "b", "--segment-height", "64", "--overlap", "96"}, "--overlap 96 is larger than --segment-height 64"},
        {{"-i", "a", "-o", "b", "-s", "640x"}, "invalid value '640x' for -s"},
        {{"-i", "a", "-o", "b", "--complexity", "quarter"}, "invalid value 'quarter' for --complexity (full or half)"},
        {{"-i", "a", "-o", "b", "--strength", "11"}, "invalid value '11' for --strength"},
        {{"-i", "a", "-o", "b", "--noise-level", "101"}, "invalid value '101' for --noise-level"},
        {{"-i", "a", "-o", "b", "--noise-level", "3,"}, "invalid value '3,' for --noise-level"},
        {{"-i", "a", "-o", "b", "--noise-level", "3,2,1"}, "invalid value '3,2,1' for --noise-level"},
        {{"-i", "a", "-o", "b", "--bench", "0"}, "invalid value '0' for --bench"},
        {{"-i", "a", "-o", "b", "--cpu", "sse"}, "invalid value 'sse' for --cpu (c or neon)"},
        {{"-i", "a", "-o", "b", "--frobnicate"}, "unknown option --frobnicate"},
        {{"-i", "a", "-o", "b", "--passes", "0"}, "invalid value '0' for --passes (1..8 passes)"},
        {{"-i", "a", "-o", "b", "--passes", "9"}, "invalid value '9' for --passes (1..8 passes)"},
        {{"-i", "a", "-o", "b", "--quality", "fast"}, "invalid value 'fast' for --quality (balanced or best)"},
        {{"-i", "a", "-o", "b", "--quality", "best", "--passes", "2"}, "--passes and --quality exclude each other"},
        {{"-i", "a", "-o", "b", "--quality", "best", "--quality", "balanced"}, "--quality given twice"},
        {{"-i", "a", "-o", "b", "--luma", "--chroma"}, "--luma and --chroma exclude each other"},
        {{"-i", "a", "-o"}, "option -o needs a value"},
        {{"-o", "b"}, "no input"},
        {{"-i", "a"}, "no output"},
        {{"-i", "a", "-o", "b", "--crop", "10x10+0+0"}, "--crop needs --compare"},
        {{"-i", "a", "-o", "b", "--overlap=31"}, "invalid value '31' for --overlap"},
        {{"-i", "a", "-o", "b", "--md5=yes"}, "option --md5 takes no value"},
        {{"-i", "a", "-o", "b", "--frob=1"}, "unknown option --frob (see wdn --help)"},
        {{"-i", "a", "-o", "b", "--bench"}, "option --bench needs a value"},
    };
    for (const auto& c : cases) {
        Options o;
        std::string error;
        EXPECT_FALSE(parse(c.args, o, error)) << c.message;
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << "got: " << error;
        // The prefix test above leaves the rest of the message open, so this looks for a raw
        // newline in all of it.
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
}

TEST(ToolTuning, FileSetsSomeThresholdsAndRefusesBadLines) {
    Tuning t;
    std::string error;
    // The text covers a comment line, a blank line, leading spaces and a comment after the values.
    ASSERT_TRUE(parse_tuning("# strong luma\nluma.band 3 2 1.5 1\n\n  cr.diagonal 0 0 0.25 272.5 # top\n", t, error))
        << error;
    // The flags tell which keys the file named; planes and bands it left out must stay unset.
    EXPECT_TRUE(t.band[kLuma]);
    EXPECT_FALSE(t.diagonal[kLuma]);
    EXPECT_TRUE(t.diagonal[kCr]);
    EXPECT_FALSE(t.band[kCb]);
    EXPECT_DOUBLE_EQ(t.bandValues[kLuma][2], 1.5);
    EXPECT_DOUBLE_EQ(t.diagonalValues[kCr][3], 272.5);

    struct Case { const char* text; const char* message; } cases[] = {
        {"luma.band 1 2 3\n", "line 1: luma.band needs four thresholds"},
        {"\nchroma.band 1 2 3 4\n", "line 2: unknown key 'chroma.band'"},
        {"cb.band 1 2 3 x\n", "line 1: threshold 'x' is not a number"},
        {"cb.band 1 2 3 -1\n", "line 1: threshold '-1' is not a number"},
        {"cb.band 1 2 3 273\n", "line 1: threshold '273' is not a number"},
        {"cb.band 1 2 3 4 5\n", "line 1: more than four thresholds"},
        {"cb.band 1 2 3 4\ncb.band 1 2 3 4\n", "line 2: cb.band given twice"},
    };
    for (const auto& c : cases) {
        // A fresh Tuning for each row keeps a cb.band read in one row from counting as a repeat in
        // the next.
        Tuning bad;
        EXPECT_FALSE(parse_tuning(c.text, bad, error)) << c.text;
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << "got: " << error;
    }
}
