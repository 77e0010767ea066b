// StoreTestKey: the pass of test code into the store, asked for by what only tests and
// benchmarks may do (a writer bound to any user, raw SQL, the raw handle; see
// testing/StoreTestAccess.h, which holds one for them).
//
// Its constructor is defined in the store's testing library alone
// (testing/StoreTestKey.cpp), which no production program links: production code that
// makes a key does not link, and a definition of the constructor in production code
// clashes with that one in every program that links both. The ctest case
// compile_fails.command_store_door checks both of a command's source.
#pragma once

class StoreTestKey {
public:
    StoreTestKey();
};
