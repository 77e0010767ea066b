// CommandTestKey: the pass of the command tests, which launch a command as the engine
// does (CCommandLauncher::Launch; see testing/CommandTestHarness.h, which holds one
// for them).
//
// Its constructor is defined in the engine's testing library alone
// (testing/CommandTestKey.cpp), which no production program links: production code that
// makes a key does not link, and a definition of the constructor in production code
// clashes with that one in every program that links both. The ctest case
// compile_fails.command_writes_as_its_owner checks both of a command's source.
#pragma once

class CommandTestKey {
public:
    CommandTestKey();
};
