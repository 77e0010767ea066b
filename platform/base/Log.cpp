/*
 * Filters log lines by level, masks the secrets in them and hands them to the installed sink or,
 * with none, to stderr. log() checks the level first, so a dropped line costs no scan, and runs
 * redact() before it picks the output, so a sink sees masked text too. The level is atomic and the
 * sink sits behind a mutex, because one thread may change them while another logs.
 */
#include "platform/base/Log.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "platform/base/Clock.h"

namespace base {

namespace {
// 0 and 1 are Debug and Info in the order of LogLevel. The variable counts as set even when its
// value is empty.
std::atomic<int> gLevel{std::getenv("CUBBY_LOG_DEBUG") ? 0 : 1};
std::mutex gSinkMutex;
std::function<void(LogLevel, const std::string&)> gSink;

constexpr std::string_view kMask = "***";

// ASCII only, so the locale plays no part and the bytes of UTF-8 text pass unchanged.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool isKeyChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.';
}

// End of a value that starts at `i` in a query string, form or free text.
size_t plainValueEnd(std::string_view t, size_t i) {
    while (i < t.size()) {
        char c = t[i];
        if (c == '&' || c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '"' || c == '\'' || c == ';' ||
            c == ',' || c == '<' || c == '>' || c == '#' || c == '}' || c == ']' || c == ')')
            break;
        // An escaped "&" ends the value in a percent-escaped address.
        if (c == '%' && i + 2 < t.size() && t[i + 1] == '2' && (t[i + 2] == '6')) break;
        ++i;
    }
    return i;
}
}  // namespace

bool isSecretKey(std::string_view key) {
    std::string k;
    k.reserve(key.size());
    for (char c : key) k.push_back(lower(c));
    // A word matches anywhere in the lowered name: "newPwd1" holds "pwd", "mytokens" holds
    // "token".
    for (std::string_view word : {"token", "pwd", "passw", "secret", "checkcode", "verifycode", "signature"}) {
        if (k.find(word) != std::string::npos) return true;
    }
    return false;
}

std::string redact(std::string_view t) {
    std::string out;
    out.reserve(t.size());
    size_t i = 0;
    while (i < t.size()) {
        // A key is taken only from its first character, so it is judged by its whole name and not
        // by a tail of it.
        if (!isKeyChar(t[i]) || (i > 0 && isKeyChar(t[i - 1]))) {
            out.push_back(t[i++]);
            continue;
        }
        // A key starts here.
        size_t keyEnd = i;
        while (keyEnd < t.size() && isKeyChar(t[keyEnd])) ++keyEnd;
        std::string_view key = t.substr(i, keyEnd - i);
        out.append(key);
        size_t j = keyEnd;
        if (!isSecretKey(key)) {
            i = j;
            continue;
        }
        // In JSON the key's closing quote stands before the separator. It is copied here so that
        // `j` points at the separator in both forms.
        bool quotedKey = i > 0 && t[i - 1] == '"' && j < t.size() && t[j] == '"';
        if (quotedKey) out.push_back(t[j++]);
        // Separator: "=", "%3D" (an escaped address), ":" with optional blanks.
        size_t sepEnd = j;
        if (sepEnd < t.size() && t[sepEnd] == '=') {
            ++sepEnd;
        } else if (t.substr(sepEnd, 3) == "%3D" || t.substr(sepEnd, 3) == "%3d") {
            sepEnd += 3;
        } else {
            // Blanks count as part of the separator only when a colon follows. In "token expired"
            // none does, so `sepEnd` stays at `j` and the text is left as it is.
            size_t k = sepEnd;
            while (k < t.size() && t[k] == ' ') ++k;
            if (k < t.size() && t[k] == ':') {
                ++k;
                while (k < t.size() && t[k] == ' ') ++k;
                sepEnd = k;
            }
        }
        if (sepEnd == j) {
            i = j;
            continue;
        }
        out.append(t.substr(j, sepEnd - j));
        size_t v = sepEnd;
        if (v < t.size() && t[v] == '"') {
            // A quoted value: up to the closing quote, skipping escaped ones.
            size_t e = v + 1;
            while (e < t.size() && t[e] != '"') e += (t[e] == '\\') ? 2 : 1;
            out.push_back('"');
            if (e > v + 1) out.append(kMask);
            if (e < t.size()) out.push_back('"');
            i = std::min(e + 1, t.size());
        } else {
            size_t e = plainValueEnd(t, v);
            // An empty value gets no mask, so "tokenId=&x=1" comes out unchanged.
            if (e > v) out.append(kMask);
            i = e;
        }
    }
    return out;
}

void setLogLevel(LogLevel level) { gLevel.store(static_cast<int>(level)); }
LogLevel logLevel() { return static_cast<LogLevel>(gLevel.load()); }

void setLogSink(std::function<void(LogLevel, const std::string&)> sink) {
    std::lock_guard<std::mutex> lock(gSinkMutex);
    gSink = std::move(sink);
}

const char* logLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Debug:
            return "D";
        case LogLevel::Info:
            return "I";
        case LogLevel::Warn:
            return "W";
        case LogLevel::Error:
            return "E";
    }
    return "?";
}

void log(LogLevel level, std::string_view message) {
    if (static_cast<int>(level) < gLevel.load()) return;
    std::string line = redact(message);
    std::function<void(LogLevel, const std::string&)> sink;
    {
        // The sink is copied under the lock and called after it is released, so a sink may call
        // setLogSink() without locking gSinkMutex twice.
        std::lock_guard<std::mutex> lock(gSinkMutex);
        sink = gSink;
    }
    if (sink) {
        sink(level, line);
        return;
    }
    writeLogLine(stderr, level, line);
}

void writeLogLine(std::FILE* out, LogLevel level, const std::string& line) {
    double now = clock().now();
    std::time_t secs = static_cast<std::time_t>(now);
    std::tm tm{};
    localtime_r(&secs, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
    // What is left after the whole seconds gives the milliseconds: 12.5 prints .500.
    std::fprintf(out, "%s.%03d %s %s\n", stamp, static_cast<int>((now - secs) * 1000), logLevelName(level),
                 line.c_str());
    std::fflush(out);
}

}  // namespace base
