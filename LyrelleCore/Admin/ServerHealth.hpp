#pragma once

#include "Base/Json.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lyrelle {

// The server's health report, "admin/health": its storage, catalogue, background worker, backups
// and lyrics engine. Byte counts and durations are numbers, file and track counts integers.
struct ServerHealth {
    struct Storage {
        // One kind of stored file ("original", "rendition", "artwork", ...).
        struct Kind {
            std::string kind;
            std::int64_t files = 0;
            double bytes = 0;

            static Kind fromJson(const Json& value);
            friend bool operator==(const Kind&, const Kind&) = default;
        };

        bool available = false;
        std::optional<double> freeBytes;
        std::optional<double> totalBytes;
        double usedBytes = 0;
        double quotaBytes = 0;
        std::vector<Kind> byKind;

        static Storage fromJson(const Json& value);
        friend bool operator==(const Storage&, const Storage&) = default;
    };

    struct Library {
        std::int64_t tracks = 0;
        std::int64_t albums = 0;
        std::int64_t artists = 0;
        double durationMs = 0;
        std::int64_t renditionsPending = 0;
        std::int64_t renditionErrors = 0;

        static Library fromJson(const Json& value);
        friend bool operator==(const Library&, const Library&) = default;
    };

    struct Worker {
        bool ok = false;
        std::optional<std::int64_t> ageSec;

        static Worker fromJson(const Json& value);
        friend bool operator==(const Worker&, const Worker&) = default;
    };

    struct Backup {
        struct Last {
            // Shown as the server wrote it; never read as a date.
            std::string at;

            static Last fromJson(const Json& value);
            friend bool operator==(const Last&, const Last&) = default;
        };

        bool configured = false;
        std::optional<Last> last;

        static Backup fromJson(const Json& value);
        friend bool operator==(const Backup&, const Backup&) = default;
    };

    struct Lyrics {
        std::string mode;
        bool configured = false;

        static Lyrics fromJson(const Json& value);
        friend bool operator==(const Lyrics&, const Lyrics&) = default;
    };

    Storage storage;
    Library library;
    Worker worker;
    Backup backup;
    Lyrics lyrics;

    static ServerHealth fromJson(const Json& value);
    friend bool operator==(const ServerHealth&, const ServerHealth&) = default;
};

} // namespace lyrelle
