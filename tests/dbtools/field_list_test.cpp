/*
 * Takes one FieldList through ticking, moving and clearing, each step working on the order the
 * step before left, so the checks cannot change places. A move returns the index where the field
 * now stands, which is the old one at an end of the list.
 */
#include "dbtools/field_list.h"

#include <gtest/gtest.h>

namespace tevra {
namespace {

using Names = std::vector<std::string>;

TEST(FieldListTest, MovesCarryTheTickAndStopAtTheEnds) {
    FieldList fields;
    fields.load({"date", "time", "calling_id", "exg"});
    fields.setTicked(1, false);

    EXPECT_EQ(fields.moveUp(0), 0u);
    EXPECT_EQ(fields.moveDown(3), 3u);
    EXPECT_EQ(fields.tickedNames(), (Names{"date", "calling_id", "exg"}));

    // The unticked "time" moves down past "calling_id", its tick with it.
    EXPECT_EQ(fields.moveDown(1), 2u);
    EXPECT_EQ(fields.items()[1], (FieldItem{"calling_id", true}));
    EXPECT_EQ(fields.items()[2], (FieldItem{"time", false}));
    // From date, calling_id, time, exg: exg goes above time, then calling_id above date.
    EXPECT_EQ(fields.moveUp(3), 2u);
    EXPECT_EQ(fields.moveUp(1), 0u);
    EXPECT_EQ(fields.tickedNames(), (Names{"calling_id", "date", "exg"}));

    fields.clear();
    EXPECT_EQ(fields.moveUp(0), 0u);
    EXPECT_EQ(fields.moveDown(0), 0u);
    EXPECT_TRUE(fields.tickedNames().empty());
}

}  // namespace
}  // namespace tevra
