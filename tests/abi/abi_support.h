// Shared by the tests that reach the library only through its exported names: a fresh
// stand-in host for every test and the library's seven exports.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "qelt/simhost.h"

namespace qelt::abitest {

/// Resets the stand-in and resolves the exports of the linked library.
class HostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host().reset();
        lib = simhost::Library::linked();
    }

    static simhost::Host& host() { return simhost::Host::instance(); }

    /// A message line as the host prints it: blank-padded to 80 characters.
    static std::string line80(const std::string& text) { return text + std::string(80 - text.size(), ' '); }

    simhost::Library lib;
};

}  // namespace qelt::abitest
