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
        const std::string& verb = w[0];
        size_t args = w.size() - 1;
        if (verb == "wait" || verb == "gone") {
            if (args < 1 || args > 2) return fail(verb + " takes a text and an optional time-out");
            step.kind = verb == "wait" ? TourStep::Kind::Wait : TourStep::Kind::Gone;
            step.text = w[1];
            step.seconds = kDefaultWaitSeconds;
            if (args == 2) {
                auto s = bounded(w[2], 0, kMaxSeconds);
                if (!s || *s <= 0) return fail("bad time-out: " + w[2]);
                step.seconds = *s;
            }
        } else if (verb == "tap" && args == 2) {
            // A point on the screen, for what shows no text or tag (a photo's tile).
            step.kind = TourStep::Kind::TapPoint;
            if (!readPoint(w, 1, step)) return fail("bad tap point");
        } else if (verb == "tap") {
            if (args != 1) return fail("tap takes one text, #tag or x y");
            const TagWord tag = tagWord(w[1], line, &step.tag);
            if (tag == TagWord::Bad) return fail("bad tag: " + w[1]);
            step.kind = tag == TagWord::Yes ? TourStep::Kind::TapTag : TourStep::Kind::TapText;
            if (tag == TagWord::No) step.text = w[1];
        } else if (verb == "press") {
            if (args != 1 && args != 2) return fail("press takes one text or #tag and optional seconds");
            step.text = w[1];
            step.seconds = 1.0;
            // By tag: a hold on a control that shows no text (a record button).
            const TagWord tag = tagWord(w[1], line, &step.tag);
            if (tag == TagWord::Bad) return fail("bad tag: " + w[1]);
            step.kind = tag == TagWord::Yes ? TourStep::Kind::PressTag : TourStep::Kind::PressText;
            if (args == 2) {
                auto s = bounded(w[2], 0, kMaxSeconds);
                if (!s || *s <= 0) return fail("bad seconds: " + w[2]);
                step.seconds = *s;
            }
        } else if (verb == "type") {
            if (args != 1) return fail("type takes one text");
            step.kind = TourStep::Kind::Type;
            step.text = w[1];
        } else if (verb == "key") {
            if (args != 1) return fail("key takes one key's name");
            if (!DesktopKeys::named(w[1]))
                return fail("unknown key " + w[1] + " (known: " + DesktopKeys::knownNames() + ")");
            step.kind = TourStep::Kind::Key;
            step.text = w[1];
        } else if (verb == "swipe") {
            if (args < 1 || args > 3) return fail("swipe takes a direction and an optional \"text\" or x y");
            step.kind = TourStep::Kind::Swipe;
            const std::string& d = w[1];
            if (d == "left")
                step.direction = TourStep::Direction::Left;
            else if (d == "right")
                step.direction = TourStep::Direction::Right;
            else if (d == "up")
                step.direction = TourStep::Direction::Up;
            else if (d == "down")
                step.direction = TourStep::Direction::Down;
            else
                return fail("bad direction: " + d);
            if (args == 2) {
                // Across the text, where it is seen; a bare number is half a point.
                if (line.find('"') == std::string_view::npos && number(w[2])) return fail("bad swipe point");
                step.text = w[2];
            }
            if (args == 3 && !readPoint(w, 2, step)) return fail("bad swipe point");
        } else if (verb == "pinch") {
            if (args != 1 && args != 3) return fail("pinch takes a scale and an optional x y");
            auto scale = bounded(w[1], kMinPinchScale, kMaxPinchScale);
            if (!scale) return fail("bad pinch scale: " + w[1]);
            step.kind = TourStep::Kind::Pinch;
            step.scale = *scale;
            if (args == 3 && !readPoint(w, 2, step)) return fail("bad pinch point");
        } else if (verb == "wheel") {
            if (args != 1 && args != 3) return fail("wheel takes notches and an optional x y");
            auto notches = bounded(w[1], -kMaxNotches, kMaxNotches);
            if (!notches || *notches == 0) return fail("bad wheel notches: " + w[1]);
            step.kind = TourStep::Kind::Wheel;
            step.notches = *notches;
            if (args == 3 && !readPoint(w, 2, step)) return fail("bad wheel point");
        } else if (verb == "pause") {
            // Real time, for work on other threads (a video export) that no text shows.
            if (args != 1) return fail("pause takes seconds");
            auto s = bounded(w[1], 0, kMaxSeconds);
            if (!s) return fail("bad seconds: " + w[1]);
            step.kind = TourStep::Kind::Pause;
            step.seconds = *s;
        } else if (verb == "hold") {
            if (args != 1) return fail("hold takes one text (a timed hold is press \"text\" seconds)");
            step.kind = TourStep::Kind::HoldText;
            step.text = w[1];
        } else if (verb == "release") {
            if (args != 0) return fail("release takes nothing");
            step.kind = TourStep::Kind::Release;
        } else if (verb == "advance") {
            if (args != 1) return fail("advance takes seconds");
            auto s = bounded(w[1], 0, kMaxSeconds);
            if (!s) return fail("bad seconds: " + w[1]);
            step.kind = TourStep::Kind::Advance;
            step.seconds = *s;
        } else if (verb == "clock") {
            if (args != 1 || w[1] != "manual") return fail("clock takes \"manual\"");
            step.kind = TourStep::Kind::ManualClock;
        } else if (verb == "screenshot") {
            if (args != 1) return fail("screenshot takes a name");
            if (!base::isSafeComponent(w[1])) return fail("bad screenshot name: " + w[1]);
            step.kind = TourStep::Kind::Screenshot;
            step.text = w[1];
        } else {
            return fail("unknown step: " + verb);
        }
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
