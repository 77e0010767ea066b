// Logging with levels. Every line goes through redact() first, so a session token,
// password, check code or secret written by mistake never reaches the output.
// Lines go to stderr unless a test installs a sink. Safe from any thread.
//
//   LOG_INFO("connected to " << host << " in " << ms << " ms");
#pragma once

#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>

namespace base {

enum class LogLevel { Debug, Info, Warn, Error };

void log(LogLevel level, std::string_view message);
// Lines below this level are dropped (default Info; Debug when CUBBY_LOG_DEBUG is set).
void setLogLevel(LogLevel level);
LogLevel logLevel();
// Replaces the output (a null function restores stderr). The sink gets lines
// already redacted and may be called from any thread.
void setLogSink(std::function<void(LogLevel, const std::string&)> sink);

// Masks the values of secret-bearing keys in query strings, forms, JSON and
// "key: value" text: tokenId, token, pwd, password, checkCode, oldPwd, newPwd1,
// secrets and the like (any key whose name holds token, pwd, passw, secret,
// checkcode, verifycode or signature, in any case).
std::string redact(std::string_view text);
// True when a key of that name carries a secret.
bool isSecretKey(std::string_view key);

const char* logLevelName(LogLevel level);

// Writes one line as the default output does (time, level, text) to `out` and flushes it.
void writeLogLine(std::FILE* out, LogLevel level, const std::string& line);

}  // namespace base

#define CUBBY_LOG_AT(level, expr)                                              \
    do {                                                                       \
        if (static_cast<int>(level) >= static_cast<int>(::base::logLevel())) { \
            std::ostringstream cubby_log_stream_;                              \
            cubby_log_stream_ << expr;                                         \
            ::base::log(level, cubby_log_stream_.str());                       \
        }                                                                      \
    } while (0)

#define LOG_DEBUG(expr) CUBBY_LOG_AT(::base::LogLevel::Debug, expr)
#define LOG_INFO(expr) CUBBY_LOG_AT(::base::LogLevel::Info, expr)
#define LOG_WARN(expr) CUBBY_LOG_AT(::base::LogLevel::Warn, expr)
#define LOG_ERROR(expr) CUBBY_LOG_AT(::base::LogLevel::Error, expr)
