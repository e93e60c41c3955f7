#pragma once

// A test fixture with a fresh temporary folder per test, reached as `dir` or through the
// TempDir members (path, write, read).

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.hpp"

namespace lyrnox::testing {

class TempDirTest : public ::testing::Test, public TempDir {
  protected:
    const std::filesystem::path dir = TempDir::path();
};

}  // namespace lyrnox::testing
