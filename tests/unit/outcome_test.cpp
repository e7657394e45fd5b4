/*
 * Checks which way success reports for each mode, and that message hands its strings to
 * MessageBoxA unchanged. Console output lands in the fixture's buffer and box calls in the list
 * behind box_calls, so a test can also show that the other way stayed unused.
 */
#include <string>

#include "captured_output.hpp"
#include "mod.hpp"

namespace {

using outcome = captured_output;

TEST_F(outcome, box_mode_shows_one_ok_box_and_writes_nothing)
{
    success(msg_box);
    ASSERT_EQ(box_calls().size(), 1u);
    const box_call& call = box_calls().front();
    EXPECT_EQ(call.owner, nullptr);
    EXPECT_EQ(call.text, "U R WINNER");
    EXPECT_EQ(call.caption, "Success");
    EXPECT_EQ(call.type, MB_OK);
    EXPECT_EQ(out.text, "");
}

TEST_F(outcome, console_mode_writes_the_line_without_newline_or_flush)
{
    success(msg_termin);
    // Written straight after, so a newline added by success would show between the two.
    std::cout << "next";
    EXPECT_EQ(out.text, "[#] U R WINNERnext");
    EXPECT_TRUE(out.flushed_at.empty());
    EXPECT_TRUE(box_calls().empty());
}

TEST_F(outcome, other_modes_do_nothing)
{
    for (int mode : {2, -1, 100}) {
        success(mode);
        EXPECT_EQ(out.text, "") << mode;
        EXPECT_TRUE(box_calls().empty()) << mode;
    }
}

TEST_F(outcome, message_passes_its_strings_on_unchanged)
{
    const std::string cases[][2] = {{"", ""}, {"text", ""}, {"", "caption"},
        {"two\nlines", "caption"}, {std::string(5000, 'x'), "long"}};
    for (const auto& [info, cap] : cases) {
        // SetUp clears the list once per test, not per case; without this the second case would
        // find two calls.
        box_calls().clear();
        message(info, cap);
        ASSERT_EQ(box_calls().size(), 1u);
        const box_call& call = box_calls().front();
        EXPECT_FALSE(call.text_is_null);
        EXPECT_FALSE(call.caption_is_null);
        EXPECT_EQ(call.text, info);
        EXPECT_EQ(call.caption, cap);
    }
}

} // namespace
