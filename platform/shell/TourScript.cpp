#include "platform/shell/TourScript.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "platform/base/Files.h"
#include "platform/shell/DesktopKeys.h"

namespace shell {
namespace {

// Splits one line into words; quoted words keep spaces, '#' outside quotes ends the
// line. Returns false on an unterminated quote or a bad escape.
bool splitWords(std::string_view line, std::vector<std::string>& words, std::string& why) {
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        if (c == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) {
            // "#12" right after "tap" is a tag, so only a '#' that starts the line or
            // follows a blank word boundary and is not the argument of tap is a comment;
            // the caller sorts that out: keep "#<digits>" as a word.
            size_t j = i + 1;
            while (j < line.size() && line[j] >= '0' && line[j] <= '9') ++j;
            bool tagWord = j > i + 1 && (j == line.size() || line[j] == ' ' || line[j] == '\t' || line[j] == '\r');
            if (!tagWord) break;
            words.emplace_back(line.substr(i, j - i));
            i = j;
            continue;
        }
        std::string word;
        if (c == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char d = line[i++];
                if (d == '"') {
                    closed = true;
                    break;
                }
                if (d == '\\') {
                    if (i >= line.size()) break;
                    char e = line[i++];
                    if (e == '"' || e == '\\')
                        word.push_back(e);
                    else if (e == 'n')
                        word.push_back('\n');
                    else {
                        why = std::string("unknown escape \\") + e;
                        return false;
                    }
                } else {
                    word.push_back(d);
                }
            }
            if (!closed) {
                why = "unterminated quote";
                return false;
            }
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') word.push_back(line[i++]);
        }
        words.push_back(std::move(word));
    }
    return true;
}

std::optional<double> number(const std::string& word) {
    if (word.empty()) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(word.c_str(), &end);
    if (errno != 0 || end != word.c_str() + word.size()) return std::nullopt;
    return v;
}

// Times are turned into run-loop deadlines, and points into touches: a value that is
// not finite, or far beyond any screen or any sensible wait, would overflow there.
constexpr double kMaxSeconds = 24 * 60 * 60;
constexpr double kMaxCoordinate = 100000;
// Fingers 100 points apart end between 5 points and a few screens apart.
constexpr double kMinPinchScale = 0.05;
constexpr double kMaxPinchScale = 20;
// More notches than a turn of a hand gives at once.
constexpr double kMaxNotches = 50;

std::optional<double> bounded(const std::string& word, double low, double high) {
    auto v = number(word);
    if (!v || !std::isfinite(*v) || *v < low || *v > high) return std::nullopt;
    return v;
}

// The point of the words at `at` and `at + 1` into the step; false when either is no
// coordinate.
bool readPoint(const std::vector<std::string>& w, size_t at, TourStep& step) {
    step.x = bounded(w[at], -kMaxCoordinate, kMaxCoordinate);
    step.y = bounded(w[at + 1], -kMaxCoordinate, kMaxCoordinate);
    return step.x && step.y;
}

// A "#12" word on a line without quotes names a view by its tag.
enum class TagWord { No, Yes, Bad };
TagWord tagWord(const std::string& word, std::string_view line, long* tag) {
    if (word.size() < 2 || word[0] != '#' || line.find('"') != std::string_view::npos) return TagWord::No;
    char* endp = nullptr;
    errno = 0;
    *tag = std::strtol(word.c_str() + 1, &endp, 10);
    return *endp != '\0' || errno != 0 ? TagWord::Bad : TagWord::Yes;
}

// What is wrong with a step's words, or nothing when the step was read.
using StepError = std::optional<std::string>;

// Seconds after the word at `at`, when there is one; a time of zero is refused.
StepError readOptionalSeconds(const std::vector<std::string>& w, size_t at, const std::string& what, double& seconds) {
    if (w.size() <= at) return std::nullopt;
    auto s = bounded(w[at], 0, kMaxSeconds);
    if (!s || *s <= 0) return what + w[at];
    seconds = *s;
    return std::nullopt;
}

StepError parseWaitStep(const std::vector<std::string>& w, TourStep& step) {
    const std::string& verb = w[0];
    size_t args = w.size() - 1;
    if (args < 1 || args > 2) return verb + " takes a text and an optional time-out";
    step.kind = verb == "wait" ? TourStep::Kind::Wait : TourStep::Kind::Gone;
    step.text = w[1];
    step.seconds = TourScript::kDefaultWaitSeconds;
    return readOptionalSeconds(w, 2, "bad time-out: ", step.seconds);
}

StepError parseTapStep(const std::vector<std::string>& w, std::string_view line, TourStep& step) {
    size_t args = w.size() - 1;
    if (args == 2) {
        // A point on the screen, for what shows no text or tag (a photo's tile).
        step.kind = TourStep::Kind::TapPoint;
        if (!readPoint(w, 1, step)) return "bad tap point";
        return std::nullopt;
    }
    if (args != 1) return "tap takes one text, #tag or x y";
    const TagWord tag = tagWord(w[1], line, &step.tag);
    if (tag == TagWord::Bad) return "bad tag: " + w[1];
    step.kind = tag == TagWord::Yes ? TourStep::Kind::TapTag : TourStep::Kind::TapText;
    if (tag == TagWord::No) step.text = w[1];
    return std::nullopt;
}

StepError parsePressStep(const std::vector<std::string>& w, std::string_view line, TourStep& step) {
    size_t args = w.size() - 1;
    if (args != 1 && args != 2) return "press takes one text or #tag and optional seconds";
    step.text = w[1];
    step.seconds = 1.0;
    // By tag: a hold on a control that shows no text (a record button).
    const TagWord tag = tagWord(w[1], line, &step.tag);
    if (tag == TagWord::Bad) return "bad tag: " + w[1];
    step.kind = tag == TagWord::Yes ? TourStep::Kind::PressTag : TourStep::Kind::PressText;
    return readOptionalSeconds(w, 2, "bad seconds: ", step.seconds);
}

std::optional<TourStep::Direction> direction(const std::string& d) {
    if (d == "left") return TourStep::Direction::Left;
    if (d == "right") return TourStep::Direction::Right;
    if (d == "up") return TourStep::Direction::Up;
    if (d == "down") return TourStep::Direction::Down;
    return std::nullopt;
}

StepError parseSwipeStep(const std::vector<std::string>& w, std::string_view line, TourStep& step) {
    size_t args = w.size() - 1;
    if (args < 1 || args > 3) return "swipe takes a direction and an optional \"text\" or x y";
    step.kind = TourStep::Kind::Swipe;
    auto d = direction(w[1]);
    if (!d) return "bad direction: " + w[1];
    step.direction = *d;
    if (args == 2) {
        // Across the text, where it is seen; a bare number is half a point.
        if (line.find('"') == std::string_view::npos && number(w[2])) return "bad swipe point";
        step.text = w[2];
    }
    if (args == 3 && !readPoint(w, 2, step)) return "bad swipe point";
    return std::nullopt;
}

StepError parsePinchStep(const std::vector<std::string>& w, TourStep& step) {
    size_t args = w.size() - 1;
    if (args != 1 && args != 3) return "pinch takes a scale and an optional x y";
    auto scale = bounded(w[1], kMinPinchScale, kMaxPinchScale);
    if (!scale) return "bad pinch scale: " + w[1];
    step.kind = TourStep::Kind::Pinch;
    step.scale = *scale;
    if (args == 3 && !readPoint(w, 2, step)) return "bad pinch point";
    return std::nullopt;
}

StepError parseWheelStep(const std::vector<std::string>& w, TourStep& step) {
    size_t args = w.size() - 1;
    if (args != 1 && args != 3) return "wheel takes notches and an optional x y";
    auto notches = bounded(w[1], -kMaxNotches, kMaxNotches);
    if (!notches || *notches == 0) return "bad wheel notches: " + w[1];
    step.kind = TourStep::Kind::Wheel;
    step.notches = *notches;
    if (args == 3 && !readPoint(w, 2, step)) return "bad wheel point";
    return std::nullopt;
}

// "pause" waits real time, for work on other threads (a video export) that no text
// shows; "advance" moves the manual clock.
StepError parseTimeStep(const std::vector<std::string>& w, TourStep::Kind kind, TourStep& step) {
    if (w.size() != 2) return w[0] + " takes seconds";
    auto s = bounded(w[1], 0, kMaxSeconds);
    if (!s) return "bad seconds: " + w[1];
    step.kind = kind;
    step.seconds = *s;
    return std::nullopt;
}

// The steps that name a text, a key or a file, or take nothing.
StepError parsePlainStep(const std::vector<std::string>& w, TourStep& step) {
    const std::string& verb = w[0];
    size_t args = w.size() - 1;
    if (verb == "type") {
        if (args != 1) return "type takes one text";
        step.kind = TourStep::Kind::Type;
    } else if (verb == "key") {
        if (args != 1) return "key takes one key's name";
        if (!DesktopKeys::named(w[1])) return "unknown key " + w[1] + " (known: " + DesktopKeys::knownNames() + ")";
        step.kind = TourStep::Kind::Key;
    } else if (verb == "hold") {
        if (args != 1) return "hold takes one text (a timed hold is press \"text\" seconds)";
        step.kind = TourStep::Kind::HoldText;
    } else if (verb == "screenshot") {
        if (args != 1) return "screenshot takes a name";
        if (!base::isSafeComponent(w[1])) return "bad screenshot name: " + w[1];
        step.kind = TourStep::Kind::Screenshot;
    } else if (verb == "release") {
        if (args != 0) return "release takes nothing";
        step.kind = TourStep::Kind::Release;
        return std::nullopt;
    } else if (verb == "clock") {
        if (args != 1 || w[1] != "manual") return "clock takes \"manual\"";
        step.kind = TourStep::Kind::ManualClock;
        return std::nullopt;
    } else {
        return "unknown step: " + verb;
    }
    step.text = w[1];
    return std::nullopt;
}

// Reads one line's words, verb first, into the step.
StepError parseStep(const std::vector<std::string>& w, std::string_view line, TourStep& step) {
    const std::string& verb = w[0];
    if (verb == "wait" || verb == "gone") return parseWaitStep(w, step);
    if (verb == "tap") return parseTapStep(w, line, step);
    if (verb == "press") return parsePressStep(w, line, step);
    if (verb == "swipe") return parseSwipeStep(w, line, step);
    if (verb == "pinch") return parsePinchStep(w, step);
    if (verb == "wheel") return parseWheelStep(w, step);
    if (verb == "pause") return parseTimeStep(w, TourStep::Kind::Pause, step);
    if (verb == "advance") return parseTimeStep(w, TourStep::Kind::Advance, step);
    return parsePlainStep(w, step);
}

}  // namespace

TourScript TourScript::parse(std::string_view text) {
    TourScript script;
    int lineNo = 0;
    size_t pos = 0;
    auto fail = [&](std::string message) {
        script.steps_.clear();
        script.error_ = TourParseError{lineNo, std::move(message)};
        return script;
    };
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;

        std::vector<std::string> w;
        std::string why;
        if (!splitWords(line, w, why)) return fail(why);
        if (w.empty()) {
            if (end == text.size()) break;
            continue;
        }
        TourStep step;
        step.line = lineNo;
        if (auto error = parseStep(w, line, step)) return fail(std::move(*error));
        script.steps_.push_back(std::move(step));
        if (end == text.size()) break;
    }
    return script;
}

TourScript TourScript::load(const std::string& path) {
    auto text = base::readFile(path);
    if (!text) {
        TourScript script;
        script.error_ = TourParseError{0, "cannot read " + path};
        return script;
    }
    return parse(*text);
}

}  // namespace shell
