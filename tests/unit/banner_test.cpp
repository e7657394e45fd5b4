/*
 * Checks the banner that init writes, the title line that pt_num writes and the digit count from
 * get_digit. The fixture puts a recording buffer behind std::cout, so a banner test makes its call
 * and then reads out.text and out.flushed_at. Whole banners are compared with a reference file or
 * split into rows, while the parameterised cases look at the title line alone, which a number of
 * four or more digits does not get.
 */
#include <algorithm>
#include <climits>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "captured_output.hpp"
#include "mod.hpp"

namespace {

std::string expected_banner()
{
    // Binary mode keeps the newline bytes as stored, since the comparison is byte for byte.
    std::ifstream file(BANNER_FILE, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    // getline drops the newline and yields no empty row after a final one, so ten ended rows count
    // as 10.
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

using banner = captured_output;

TEST_F(banner, init_7_writes_the_ten_rows_byte_for_byte)
{
    init(7);
    EXPECT_EQ(out.text, expected_banner());
    EXPECT_EQ(lines_of(out.text).size(), 10u);
}

TEST_F(banner, framed_rows_are_40_columns_with_equals_at_both_ends)
{
    init(7);
    const std::vector<std::string> rows = lines_of(out.text);
    ASSERT_EQ(rows.size(), 10u);
    // Rows 0 and 9 lie outside the frame and are not held to its width.
    for (std::size_t i = 1; i <= 8; ++i) {
        SCOPED_TRACE(rows[i]);
        ASSERT_EQ(rows[i].size(), 40u);
        EXPECT_EQ(rows[i].front(), '=');
        EXPECT_EQ(rows[i].back(), '=');
    }
}

TEST_F(banner, every_row_is_flushed_as_soon_as_it_ends)
{
    init(7);
    // A flush is recorded as the text's length at that moment, so a newline at byte 40 needs an
    // entry of 41.
    for (std::size_t end = out.text.find('\n'); end != std::string::npos;
         end = out.text.find('\n', end + 1)) {
        EXPECT_NE(
            std::find(out.flushed_at.begin(), out.flushed_at.end(), end + 1), out.flushed_at.end())
            << "no flush after the row ending at byte " << end;
    }
}

TEST_F(banner, four_digit_number_leaves_out_the_title_line)
{
    init(1000);
    const std::vector<std::string> rows = lines_of(out.text);
    ASSERT_EQ(rows.size(), 9u);
    EXPECT_EQ(rows[5], std::string(40, '='));
    EXPECT_EQ(rows[6], "=  if output \"U R WINNER\" ,it succeeds =");
}

TEST_F(banner, writes_no_box)
{
    init(7);
    EXPECT_TRUE(box_calls().empty());
}

struct title_case {
    int num;
    const char* line; // nullptr: no title line at all
};

// "digits_3_number_999", "digits_2_number_minus_99": what the case is, the
// same in every build.
std::string title_case_name(const ::testing::TestParamInfo<title_case>& info)
{
    // Widened first, because negating INT_MIN as an int would overflow.
    const long long num = info.param.num;
    const std::string magnitude = std::to_string(num < 0 ? -num : num);
    return "digits_" + std::to_string(magnitude.size()) + "_number_" + (num < 0 ? "minus_" : "")
        + magnitude;
}

// The fixture is already a testing::Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class title_line : public captured_output, public ::testing::WithParamInterface<title_case> { };

TEST_P(title_line, matches_the_layout_of_its_digit_count)
{
    const title_case c = GetParam();
    pt_num(c.num);
    if (c.line == nullptr) {
        EXPECT_EQ(out.text, "");
        EXPECT_TRUE(out.flushed_at.empty());
        return;
    }
    EXPECT_EQ(out.text, std::string(c.line) + "\n");
    EXPECT_EQ(out.flushed_at, std::vector<std::size_t>{out.text.size()});
    // The newline is not counted. A minus sign takes no padding away: -1 is padded like 1, so its
    // row is 41 columns wide.
    EXPECT_EQ(out.text.size() - 1, c.num < 0 ? 41u : 40u);
}

INSTANTIATE_TEST_SUITE_P(digit_counts, title_line,
    ::testing::Values(title_case{0, "=            This is Vesk 0            ="},
        title_case{7, "=            This is Vesk 7            ="},
        title_case{9, "=            This is Vesk 9            ="},
        title_case{10, "=            This is Vesk 10           ="},
        title_case{99, "=            This is Vesk 99           ="},
        title_case{100, "=           This is Vesk 100           ="},
        title_case{999, "=           This is Vesk 999           ="},
        title_case{-1, "=            This is Vesk -1            ="},
        title_case{-99, "=            This is Vesk -99           ="},
        title_case{-999, "=           This is Vesk -999           ="}, title_case{1000, nullptr},
        title_case{-1000, nullptr}, title_case{INT_MAX, nullptr}, title_case{INT_MIN, nullptr}),
    title_case_name);

TEST(get_digit, counts_decimal_digits_without_the_sign)
{
    // Pairs on both sides of each change in length, such as 9 and 10, and zero, which counts as
    // one digit.
    const std::pair<int, int> cases[] = {{0, 1}, {9, 1}, {10, 2}, {99, 2}, {100, 3}, {999, 3},
        {1000, 4}, {-9, 1}, {-10, 2}, {-1000, 4}, {INT_MAX, 10}, {INT_MIN, 10}};
    for (const auto& [num, digits] : cases)
        EXPECT_EQ(get_digit(num), digits) << num;
}

} // namespace
