#include "messaging/store/CDataBuffer.h"

#include <cstring>
#include <utility>

CDataBuffer::CDataBuffer(const CDataBuffer& other) {
    if (other.data_) Assign(other.data_, other.length_);
}

CDataBuffer::CDataBuffer(CDataBuffer&& other) noexcept { *this = std::move(other); }

CDataBuffer& CDataBuffer::operator=(const CDataBuffer& other) {
    if (this == &other) return *this;
    if (other.data_)
        Assign(other.data_, other.length_);
    else
        Release();
    return *this;
}

CDataBuffer& CDataBuffer::operator=(CDataBuffer&& other) noexcept {
    if (this == &other) return *this;
    if (other.referred_) {
        Assign(other.data_, other.length_);
    } else {
        Release();
        data_ = std::exchange(other.data_, nullptr);
        length_ = std::exchange(other.length_, 0);
    }
    return *this;
}

CDataBuffer::~CDataBuffer() { Release(); }

void CDataBuffer::Assign(const char* bytes, uint32_t length) {
    if (!bytes) length = 0;
    // Copy before releasing: the bytes may be part of the old data.
    char* fresh = new char[static_cast<size_t>(length) + 1];
    if (length) std::memcpy(fresh, bytes, length);
    fresh[length] = '\0';
    Release();
    data_ = fresh;
    length_ = length;
}

void CDataBuffer::Assign(const char* text) {
    if (!text) return;
    Assign(text, static_cast<uint32_t>(std::strlen(text)));
}

void CDataBuffer::Release() {
    if (!referred_) delete[] data_;
    data_ = nullptr;
    length_ = 0;
    referred_ = false;
}

void CDataBuffer::Refer(const char* bytes, uint32_t length) {
    Release();
    data_ = const_cast<char*>(bytes);
    length_ = bytes ? length : 0;
    referred_ = bytes != nullptr;
}
