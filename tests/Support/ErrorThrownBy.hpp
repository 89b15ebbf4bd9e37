#pragma once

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

} // namespace lyrelle::test
