// FNV-1a, 64 bits: a small, fast hash of bytes for checksums and identities (not for
// anything an adversary chooses).
#pragma once

#include <cstddef>
#include <cstdint>

namespace board {

class Fnv1a {
public:
    static constexpr std::uint64_t OFFSET_BASIS = 0xcbf29ce484222325ull;
    static constexpr std::uint64_t PRIME = 0x100000001b3ull;

    Fnv1a& add(const void* data, std::size_t size)
    {
        const auto* p = static_cast<const std::uint8_t*>(data);
        for (std::size_t i = 0; i < size; ++i) {
            hash_ ^= p[i];
            hash_ *= PRIME;
        }
        return *this;
    }
    std::uint64_t value() const { return hash_; }

private:
    std::uint64_t hash_ = OFFSET_BASIS;
};

inline std::uint64_t fnv1a(const void* data, std::size_t size)
{
    return Fnv1a().add(data, size).value();
}

} // namespace board
