/*
 * Loads a wire fixture by file name and decodes it, or checks that decoding fails with the
 * expected path and reason.
 */
#pragma once

#include "Base/Json.hpp"
#include "Support/Fixtures.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace lyrelle::test {

template <class T> T decodeWireFixture(const std::string& file) {
    return T::fromJson(json::parse(fixtureText("Wire/" + file)));
}

// A page that must fail as a whole: where, and why.
struct RejectedPage {
    const char* file;
    const char* path;
    const char* reason;
};

template <class T> void expectRejected(const RejectedPage& row) {
    SCOPED_TRACE(row.file);
    try {
        decodeWireFixture<T>(row.file);
        // Reached when decoding did not throw. An exception other than JsonError is not caught
        // here and fails the test by itself.
        ADD_FAILURE() << "decoded without error";
    } catch (const JsonError& error) {
        EXPECT_EQ(error.path(), row.path);
        EXPECT_EQ(error.reason(), row.reason);
    }
}

} // namespace lyrelle::test
