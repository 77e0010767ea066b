// StandinOptions: cubby-standin's command line. Every knob sits in one table
// (knobs()) that both the parser and the help read, each with one example.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/base/Result.h"

namespace standin {

struct StandinOptions {
    int port = 0;
    std::string data;  // empty: the sample data beside the program (StandinPaths.h)
    struct Refusal {
        std::string target;
        int code = 0, count = 0;
    };
    std::vector<Refusal> refusals;
    std::string cutText;
    double cutSeconds = 0;
    double slowSeconds = 0;
    int slowCount = 0;
    double lateSeconds = 4;
    std::vector<std::pair<std::string, std::string>> faults;  // command, fault
    bool endWithInput = false;
    bool help = false;
};

struct StandinKnob {
    const char* name;
    const char* value;  // "" for a knob without one
    const char* help;
    const char* example;  // the value of a working example
    // Takes the value; false when it is malformed.
    bool (*set)(const std::string& value, StandinOptions* options);
};

const std::vector<StandinKnob>& standinKnobs();

// Fails with the reason on an unknown argument, a missing or a malformed value.
base::Result<StandinOptions> parseStandinOptions(const std::vector<std::string>& args);

// The usage line, each knob with its example, and the items --fault takes.
std::string standinUsage();

}  // namespace standin
