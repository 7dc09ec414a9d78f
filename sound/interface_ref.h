// One owned reference to a device interface. The explicit Release hands back
// the count the device reports, because the component checks it like a result
// code; a reference still held when the holder dies is released unchecked.
#pragma once
#include <utility>

#include "runtime/audio/dsound.h"

namespace sound {

template <class I>
class InterfaceRef {
public:
    InterfaceRef() = default;
    ~InterfaceRef() { Drop(); }
    InterfaceRef(const InterfaceRef&) = delete;
    InterfaceRef& operator=(const InterfaceRef&) = delete;
    InterfaceRef(InterfaceRef&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    InterfaceRef& operator=(InterfaceRef&& other) noexcept {
        if (this != &other) {
            Drop();
            p_ = std::exchange(other.p_, nullptr);
        }
        return *this;
    }

    I* Get() const { return p_; }
    I* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

    // Where a device call writes a new reference. Whatever was held before is
    // let go first, so a reference can never be overwritten and leaked.
    I** Out() {
        Drop();
        return &p_;
    }
    // The same slot typed for QueryInterface.
    void** OutVoid() { return reinterpret_cast<void**>(Out()); }

    // Gives the reference back to the device; the count that remains on it.
    plat::ULONG Release() { return p_ ? std::exchange(p_, nullptr)->Release() : 0; }

private:
    void Drop() {
        if (p_) std::exchange(p_, nullptr)->Release();
    }

    I* p_ = nullptr;
};

}  // namespace sound
