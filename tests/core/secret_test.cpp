// A password held once: copies share the one text, which lasts as long as any of them.

#include "core/secret.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tevra {
namespace {

TEST(Secret, CopiesShareTheOneTextThatLastsWhileAnyHoldsIt) {
    std::optional<Secret> session(Secret("s3cret"));
    const Secret run = *session;
    EXPECT_TRUE(run.sharedWith(*session)) << "a copy shares the text, it does not duplicate it";
    EXPECT_EQ(run.text().data(), session->text().data());
    session.reset();  // signing out: the session lets go
    EXPECT_EQ(run, std::string("s3cret")) << "a run still going keeps what it signed in with";
    EXPECT_TRUE(Secret().empty());
    EXPECT_TRUE(Secret("").empty());
    EXPECT_FALSE(Secret("").sharedWith(Secret("x")));
}

}  // namespace
}  // namespace tevra
