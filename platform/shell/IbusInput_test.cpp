// Where the window finds this user's input method: the variable the desktop sets, else
// the file its daemon wrote for this machine and display, else the newest written for
// this display; never another display's.
#include "platform/shell/IbusInput.h"

#include <dbus/dbus.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace shell {
namespace {

namespace fs = std::filesystem;

// Gives each test an address folder of its own and a fixed display, :7.0, so the files looked for
// end in "-unix-7".
class IbusAddressTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An array rather than a pointer to a literal, because mkdtemp() writes the chosen name
        // into it.
        char pattern[] = "/tmp/cubby-ibus-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        config_ = pattern;
        fs::create_directories(config_ / "ibus" / "bus");
        // Values are copied into strings before the variables change; one that was not set leaves
        // no entry.
        for (const char* name : {"IBUS_ADDRESS", "XDG_CONFIG_HOME", "DISPLAY"})
            if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
        ::unsetenv("IBUS_ADDRESS");
        ::setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
        ::setenv("DISPLAY", ":7.0", 1);
        DBusError error;
        dbus_error_init(&error);
        // machine_ stays empty where the system has no machine id, and the tests then rely on the
        // scan by suffix.
        if (char* id = dbus_try_get_local_machine_id(&error)) {
            machine_ = id;
            dbus_free(id);
        }
        dbus_error_free(&error);
    }
    void TearDown() override {
        // Clearing all three first leaves a variable that was unset before the test unset again.
        for (const char* name : {"IBUS_ADDRESS", "XDG_CONFIG_HOME", "DISPLAY"}) ::unsetenv(name);
        for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
        fs::remove_all(config_);
    }
    void write(const std::string& name, const std::string& text) {
        std::ofstream(config_ / "ibus" / "bus" / name) << text;
    }

    fs::path config_;
    std::string machine_;
    std::vector<std::pair<std::string, std::string>> saved_;
};

// Sources are added from weakest to strongest, so each expectation shows the new one winning over
// those already there.
TEST_F(IbusAddressTest, TheDesktopsVariableThenTheDaemonsFileForThisDisplay) {
    EXPECT_EQ(IbusInput::address(), std::nullopt);  // none running

    write("other-unix-3", "IBUS_ADDRESS=unix:path=/run/three\n");
    EXPECT_EQ(IbusInput::address(), std::nullopt) << "another display's method";

    // Covers the scan, since "other" is not expected to be the machine's id, as well as a comment
    // line before the address and a carriage return to be cut off.
    write("other-unix-7", "# the daemon's file\nIBUS_ADDRESS=unix:path=/run/seven\r\nIBUS_DAEMON_PID=12\n");
    EXPECT_EQ(IbusInput::address(), "unix:path=/run/seven");

    if (!machine_.empty()) {
        write(machine_ + "-unix-7", "IBUS_ADDRESS=unix:path=/run/this-machine\n");
        EXPECT_EQ(IbusInput::address(), "unix:path=/run/this-machine");
    }

    ::setenv("IBUS_ADDRESS", "unix:path=/run/set", 1);
    EXPECT_EQ(IbusInput::address(), "unix:path=/run/set");
}

TEST_F(IbusAddressTest, AFileWithoutAnAddressIsNone) {
    // Named so that the lookup does reach the file: its missing address line, not its name, gives
    // nullopt.
    write(machine_.empty() ? "m-unix-7" : machine_ + "-unix-7", "IBUS_DAEMON_PID=12\n");
    EXPECT_EQ(IbusInput::address(), std::nullopt);
}

}  // namespace
}  // namespace shell
