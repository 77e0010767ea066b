// KwHeaderList: the name/value pairs of an HTTP reply head, in the order they were
// added. Append copies both texts; Find gives the value of the first pair with an
// equal name. Owned by the reply that parsed them; one thread.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class KwHeaderList {
public:
    // Copies name[0, nameLength) and value[0, valueLength); a text shorter than its
    // given length ends at its terminator.
    void Append(const char* name, size_t nameLength, const char* value, size_t valueLength);
    // The value of the first pair named name; null when there is none.
    const char* Find(const char* name) const;
    size_t Size() const { return pairs_.size(); }

private:
    std::vector<std::pair<std::string, std::string>> pairs_;
};
