#pragma once

#include "Base/Timestamp.hpp"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace lyrelle {

// Folds the hash of each value into `seed`, in argument order, so a record's hash covers its fields
// in declaration order. An optional adds a present/absent marker before its value, so an absent
// value and a present default value hash differently.
class HashCombine {
public:
    template <class... Values> static std::size_t of(const Values&... values) {
        std::size_t seed = 0;
        (add(seed, values), ...);
        return seed;
    }

private:
    static void mix(std::size_t& seed, std::size_t hash) {
        seed ^= hash + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    }

    template <class T> static void add(std::size_t& seed, const T& value) {
        mix(seed, std::hash<T>{}(value));
    }

    template <class T> static void add(std::size_t& seed, const std::optional<T>& value) {
        mix(seed, value.has_value());
        if (value) {
            add(seed, *value);
        }
    }

    template <class T> static void add(std::size_t& seed, const std::vector<T>& values) {
        mix(seed, values.size());
        for (const T& value : values) {
            add(seed, value);
        }
    }

    static void add(std::size_t& seed, const Timestamp& value) { add(seed, value.secondsSince1970); }

    static void add(std::size_t& seed, const std::filesystem::path& value) {
        mix(seed, std::filesystem::hash_value(value));
    }
};

} // namespace lyrelle
