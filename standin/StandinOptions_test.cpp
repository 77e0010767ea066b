/*
 * Checks that the help text and the parser agree, and that values are read or refused as intended.
 * The first test walks the knob table and the fault items and feeds each printed example back
 * through the parser, so a new entry is covered without touching the test. The second uses fixed
 * command lines for exact values and refusals.
 */
#include "standin/StandinOptions.h"

#include <gtest/gtest.h>

#include "standin/appserver/FaultKnobs.h"

namespace standin {
namespace {

// The help names every knob and every fault item with its example, and every example
// it shows is one the parser takes: an example that drifts from the parser fails here.
TEST(StandinOptionsTest, TheHelpShowsEveryKnobWithAnExampleThatWorks) {
    const std::string help = standinUsage();
    for (const auto& knob : standinKnobs()) {
        EXPECT_NE(help.find(std::string("[") + knob.name), std::string::npos) << knob.name;
        // A knob without a value is parsed alone; the others get their example as the second
        // argument.
        std::vector<std::string> args{knob.name};
        if (*knob.value) {
            ASSERT_TRUE(*knob.example) << knob.name << " shows no example";
            EXPECT_NE(help.find(std::string("e.g. ") + knob.name + " '" + knob.example + "'"), std::string::npos)
                << knob.name;
            args.emplace_back(knob.example);
        }
        EXPECT_TRUE(parseStandinOptions(args)) << knob.name << " " << knob.example;
    }
    for (const auto& item : Fault::items()) {
        EXPECT_NE(help.find(std::string("e.g. --fault '*:") + item.example + "'"), std::string::npos) << item.form;
        const Fault fault = Fault::parse(item.example);
        // Checked apart from the parser so that an example without effect is reported as such.
        EXPECT_TRUE(fault.any()) << item.form << " does nothing";
        EXPECT_TRUE(parseStandinOptions({"--fault", std::string("*:") + item.example})) << item.form;
    }
}

TEST(StandinOptionsTest, ValuesAreReadAndBadOnesRefused) {
    // "9:1:1" shows that refusals accumulate, "a:b:1.5" that the cut splits at its last colon, and
    // "0" that a late message may have no delay.
    auto options = parseStandinOptions({"--port", "8080", "--refuse-sends", "304:405:2", "--refuse-sends", "9:1:1",
                                        "--cut-link-on", "a:b:1.5", "--slow-sends", "2:3", "--late-message", "0",
                                        "--fault", "getCameraList:errorCode=10005,times=1"});
    // Must stop the test on failure, since the lines below dereference the result.
    ASSERT_TRUE(options) << options.error().message;
    EXPECT_EQ(options->port, 8080);
    ASSERT_EQ(options->refusals.size(), 2u);
    EXPECT_EQ(options->refusals[0].target, "304");
    EXPECT_EQ(options->refusals[0].code, 405);
    EXPECT_EQ(options->refusals[0].count, 2);
    EXPECT_EQ(options->cutText, "a:b");
    EXPECT_EQ(options->cutSeconds, 1.5);
    EXPECT_EQ(options->slowCount, 3);
    EXPECT_EQ(options->lateSeconds, 0);
    ASSERT_EQ(options->faults.size(), 1u);
    EXPECT_EQ(options->faults[0].first, "getCameraList");
    EXPECT_TRUE(options->data.empty());
    EXPECT_TRUE(parseStandinOptions({"-h"})->help);

    // In order: port above 65535, missing value, no count, no seconds, no count, negative delay, a
    // fault without effect, an empty command, and an unknown knob.
    const std::vector<std::vector<std::string>> wrong = {
        {"--port", "70000"},
        {"--port"},
        {"--refuse-sends", "304:405"},
        {"--cut-link-on", "text"},
        {"--slow-sends", "2"},
        {"--late-message", "-1"},
        {"--fault", "getCameraList:nothing"},
        {"--fault", ":close"},
        {"--fly"},
    };
    for (const auto& args : wrong) EXPECT_FALSE(parseStandinOptions(args)) << args[0];
}

}  // namespace
}  // namespace standin
