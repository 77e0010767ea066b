/*
 * Turns the command line into StandinOptions and prints the help, both driven by one table of
 * knobs. parseStandinOptions looks each argument up in the table, takes the following argument
 * when the knob wants a value, and hands that to the knob's setter, which checks it and writes the
 * result into the options. The first unknown, incomplete or malformed argument ends the parse with
 * a reason. standinUsage walks the same table, then adds the items the fault parser reports.
 */
#include "standin/StandinOptions.h"

#include <algorithm>
#include <cstdlib>

#include "standin/appserver/FaultKnobs.h"

namespace standin {
namespace {

// "TARGET:CODE:COUNT".
bool parseRefusal(const std::string& text, StandinOptions* out) {
    const auto a = text.find(':');
    const auto b = a == std::string::npos ? a : text.find(':', a + 1);
    // With no first colon, b is npos as well, so this one test covers both missing separators. An
    // a of 0 would mean an empty target.
    if (b == std::string::npos || a == 0) return false;
    char* end = nullptr;
    const long code = std::strtol(text.c_str() + a + 1, &end, 10);
    // The number must end exactly at the second colon, so "304:4x5:1" fails. An empty code reads
    // as 0 and falls to the range test.
    if (end != text.c_str() + b || code <= 0 || code > 65535) return false;
    const long count = std::strtol(text.c_str() + b + 1, &end, 10);
    if (*end != '\0' || count <= 0 || count > 1000) return false;
    // Refusals add up when the knob is repeated, while the cut and slow knobs overwrite their
    // earlier values.
    out->refusals.push_back({text.substr(0, a), static_cast<int>(code), static_cast<int>(count)});
    return true;
}

// "TEXT:SECONDS", split at the last colon.
bool parseCut(const std::string& text, StandinOptions* out) {
    // The text may hold colons itself: "a:b:1.5" gives the text "a:b" and 1.5 seconds.
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    char* end = nullptr;
    const double seconds = std::strtod(text.c_str() + colon + 1, &end);
    // The range is written as a negated condition so that a NaN, which strtod accepts, is refused
    // too: each comparison with it is false.
    if (*end != '\0' || !(seconds > 0 && seconds <= 600)) return false;
    out->cutText = text.substr(0, colon);
    out->cutSeconds = seconds;
    return true;
}

// "SECONDS:COUNT".
bool parseSlow(const std::string& text, StandinOptions* out) {
    const auto colon = text.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    char* end = nullptr;
    const double seconds = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + colon || !(seconds > 0 && seconds <= 600)) return false;
    const long count = std::strtol(text.c_str() + colon + 1, &end, 10);
    if (*end != '\0' || count <= 0 || count > 1000) return false;
    // Both parts are stored only after both have passed, so a malformed value leaves the options
    // as they were.
    out->slowSeconds = seconds;
    out->slowCount = static_cast<int>(count);
    return true;
}

bool parseSeconds(const std::string& text, double* out) {
    char* end = nullptr;
    const double seconds = std::strtod(text.c_str(), &end);
    // Zero is allowed here, unlike in the other durations. The empty test is needed because strtod
    // reads "" as 0 and stops at its end, which would otherwise pass.
    if (text.empty() || *end != '\0' || !(seconds >= 0 && seconds <= 600)) return false;
    *out = seconds;
    return true;
}

}  // namespace

const std::vector<StandinKnob>& standinKnobs() {
    // Built on the first call and never freed, so references and iterators into the table stay
    // valid until the process ends. The setters capture nothing, which lets them convert to the
    // plain function pointer in StandinKnob.
    static const auto* knobs = new std::vector<StandinKnob>{
        {"--port", "N", "the application server's port (0, the default, picks a free one)", "0",
         [](const std::string& v, StandinOptions* o) {
             char* end = nullptr;
             const long port = std::strtol(v.c_str(), &end, 10);
             if (v.empty() || *end != '\0' || port < 0 || port > 65535) return false;
             o->port = static_cast<int>(port);
             return true;
         }},
        {"--data", "DIR",
         "the sample data's root; each server reads DIR/<server>/ (default: the installed sample data)", "standin/data",
         [](const std::string& v, StandinOptions* o) {
             o->data = v;
             return !v.empty();
         }},
        {"--refuse-sends", "TARGET:CODE:COUNT",
         "the messaging server refuses the next COUNT messages sent to TARGET with CODE (405: the target does not "
         "take the sender's messages)",
         "304:405:1", parseRefusal},
        {"--cut-link-on", "TEXT:SECONDS",
         "the messaging server cuts the link of a parent who sends TEXT and turns her reconnections away for SECONDS",
         "bye:4", parseCut},
        {"--slow-sends", "SECONDS:COUNT",
         "the next COUNT messages are taken SECONDS late, and the teacher's answer to each SECONDS after that", "2:3",
         parseSlow},
        {"--late-message", "SECONDS",
         "how long after her sign-in a teacher's late message reaches a parent (default 4)", "10",
         [](const std::string& v, StandinOptions* o) { return parseSeconds(v, &o->lateSeconds); }},
        {"--fault", "COMMAND:FAULT",
         "the application server plays FAULT on COMMAND (\"*\": any), in the form of the X-Standin-Fault header: "
         "items separated by commas, listed below",
         "getCameraList:errorCode=10005,times=1",
         [](const std::string& v, StandinOptions* o) {
             // Splits at the first colon, so the fault part may contain more of them. A fault that
             // parses to no effect is refused here instead of being silently ignored later.
             const auto colon = v.find(':');
             if (colon == std::string::npos || colon == 0 || !Fault::parse(v.substr(colon + 1)).any()) return false;
             o->faults.emplace_back(v.substr(0, colon), v.substr(colon + 1));
             return true;
         }},
        {"--end-with-input", "",
         "end when its standard input closes: the program that started it as its own part has ended", "",
         [](const std::string&, StandinOptions* o) {
             o->endWithInput = true;
             return true;
         }},
        {"--help", "", "print this help and end (also -h)", "",
         [](const std::string&, StandinOptions* o) {
             o->help = true;
             return true;
         }},
    };
    return *knobs;
}

base::Result<StandinOptions> parseStandinOptions(const std::vector<std::string>& args) {
    StandinOptions options;
    const auto& knobs = standinKnobs();
    for (size_t i = 0; i < args.size(); ++i) {
        // Only the short form is translated; error messages for unknown arguments still quote what
        // was typed.
        const std::string arg = args[i] == "-h" ? "--help" : args[i];
        auto knob = std::find_if(knobs.begin(), knobs.end(), [&](const StandinKnob& k) { return arg == k.name; });
        if (knob == knobs.end()) return base::fail("unknown argument " + args[i]);
        std::string value;
        if (*knob->value) {
            if (i + 1 >= args.size()) return base::fail(arg + " needs a value (" + knob->value + ")");
            // Advancing i consumes the value, so the loop doesn't read it as a knob. Whatever
            // comes next is taken, even if it starts with dashes.
            value = args[++i];
        }
        if (!knob->set(value, &options)) return base::fail("bad " + arg + " " + value);
    }
    // The help flag doesn't stop the loop, so a bad argument after it still fails the parse.
    return options;
}

std::string standinUsage() {
    std::string text = "usage: cubby-standin";
    for (const auto& knob : standinKnobs())
        text += std::string(" [") + knob.name + (*knob.value ? std::string(" ") + knob.value : "") + "]";
    text +=
        "\n\nRuns the stand-in servers on 127.0.0.1 until SIGINT or SIGTERM; each prints \"<server> <address>\","
        " then \"ready\".\n\n";
    for (const auto& knob : standinKnobs()) {
        text += std::string("  ") + knob.name + (*knob.value ? std::string(" ") + knob.value : "") + "\n      " +
                knob.help + "\n";
        // The single quotes keep a shell from expanding characters such as "*".
        // StandinOptions_test searches for this exact form, so the two change together.
        if (*knob.example) text += std::string("      e.g. ") + knob.name + " '" + knob.example + "'\n";
    }
    text += "\nFAULT items (--fault):\n";
    for (const auto& item : Fault::items())
        text +=
            std::string("  ") + item.form + "\n      " + item.help + "\n      e.g. --fault '*:" + item.example + "'\n";
    return text;
}

}  // namespace standin
