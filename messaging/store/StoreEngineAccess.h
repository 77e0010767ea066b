// StoreEngineAccess: what the store's entry points (KWStore.h) need of the engine
// above them, which the engine implements and installs; the one piece of those entry
// points the engine includes.
#pragma once

#include <cstdint>

// What the store entry points need of the engine. The engine implements it and
// installs it when it becomes the process-wide engine; its calls may come from any
// thread.
class StoreEngineAccess {
public:
    virtual ~StoreEngineAccess() = default;
    virtual bool IsConnected() = 0;
    // The server clock offset in ms.
    virtual int64_t ClockOffset() = 0;
    // Starts the relation command for a conversation the store just created.
    virtual void StartRelation(const char* targetId, int32_t type) = 0;
};

// Installs the engine (null: no engine). The engine must outlive its installation.
void KWStoreSetEngineAccess(StoreEngineAccess* engine);
