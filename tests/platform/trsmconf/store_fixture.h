// Each test runs against a fresh, empty store folder named by TRSMCONF_DIR.
#ifndef TRSMCONF_TEST_STORE_FIXTURE_H
#define TRSMCONF_TEST_STORE_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The controller's file in the store.
    std::string conf_path(int id) const;
    std::string read(const std::string &path) const;
    void write(const std::string &path, const std::string &text) const;
    // Names in the store folder, or in the folder given, sorted.
    std::vector<std::string> listing() const;
    std::vector<std::string> listing_of(const std::string &folder) const;

    std::string dir;
};

#endif
