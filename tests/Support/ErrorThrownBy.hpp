#pragma once

#include "Server/APIError.hpp"

#include <gtest/gtest.h>

namespace lyrelle::test {

// Runs `call`, which must throw an error of type E, and returns that error. When it throws nothing
// the test fails and `placeholder` is returned.
template <class E, class Call> E errorThrownBy(Call&& call, E placeholder) {
    try {
        call();
    } catch (const E& error) {
        return error;
    }
    ADD_FAILURE() << "no error of the expected type thrown";
    return placeholder;
}

// Runs `call`, which must throw an APIError, and returns that error.
template <class Call> APIError apiErrorOf(Call&& call) {
    return errorThrownBy(call, APIError::invalidResponse());
}

} // namespace lyrelle::test
